// Dialogs for tests of the wizard form: questions are answered from a
// script, and every question and message is recorded.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "gui/dialogs.h"

// Answers the questions from a script and records everything asked.
class ScriptedDialogs : public gui::Dialogs {
public:
    struct Question {
        std::string caption, message;
    };
    struct Message {
        std::string caption, message;
        unsigned flags;
        int pageShown;
    };

    bool Confirm(const std::string& caption, const std::string& message) override {
        questions.push_back({caption, message});
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << message;
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void MessageBox(const std::string& caption, const std::string& message, unsigned flags) override {
        messages.push_back({caption, message, flags, form != nullptr ? form->Notebook1->PageIndex() : -1});
    }
    std::optional<std::string> SelectDirectory(const std::string&) override { return std::nullopt; }

    std::deque<bool> answers;
    std::vector<Question> questions;
    std::vector<Message> messages;
    const app::TfrmMain* form = nullptr;
};

