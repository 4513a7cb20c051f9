/*
 * Keeps one process-wide translation state behind a single mutex: the catalogue used by Translate,
 * and the ignored classes and class/property pairs used by IsIgnored. Each function holds the lock
 * for its whole work, so a catalogue can be replaced while other threads translate. Names are
 * stored and compared in upper case, which makes the ignore lists case-insensitive.
 */
#include "i18n/translation.h"

#include <mutex>
#include <set>

#include "base/text.h"

namespace i18n {
namespace {

// The facility is process-wide: library texts are translated from any
// thread, so its state is guarded.
struct Facility {
    std::mutex lock;
    std::map<std::string, std::string> catalogue;
    std::set<std::string> ignoredClasses;               // upper case
    std::set<std::pair<std::string, std::string>> ignoredProperties;  // upper case
};

Facility& TheFacility() {
    // A function-local static is built on first use with thread-safe initialization, so no call
    // has to come first.
    static Facility facility;
    return facility;
}

}  // namespace

std::string Translate(std::string_view text) {
    Facility& f = TheFacility();
    std::lock_guard<std::mutex> guard(f.lock);
    // An empty catalogue means that none is installed, and the lookup is skipped.
    if (!f.catalogue.empty()) {
        auto it = f.catalogue.find(std::string(text));
        // Returns a copy, which stays valid after the catalogue is replaced.
        if (it != f.catalogue.end()) return it->second;
    }
    return std::string(text);
}

void InstallCatalogue(std::map<std::string, std::string> catalogue) {
    Facility& f = TheFacility();
    std::lock_guard<std::mutex> guard(f.lock);
    // Replaces the whole catalogue rather than merging into it.
    f.catalogue = std::move(catalogue);
}

bool HasCatalogue() {
    Facility& f = TheFacility();
    std::lock_guard<std::mutex> guard(f.lock);
    return !f.catalogue.empty();
}

void IgnoreClassProperty(std::string_view className, std::string_view propertyName) {
    Facility& f = TheFacility();
    std::lock_guard<std::mutex> guard(f.lock);
    // Registering the same pair twice keeps one entry.
    f.ignoredProperties.emplace(base::UpperCase(className), base::UpperCase(propertyName));
}

void IgnoreClass(std::string_view className) {
    Facility& f = TheFacility();
    std::lock_guard<std::mutex> guard(f.lock);
    f.ignoredClasses.insert(base::UpperCase(className));
}

bool IsIgnored(std::string_view className, std::string_view propertyName) {
    Facility& f = TheFacility();
    std::lock_guard<std::mutex> guard(f.lock);
    const std::string cls = base::UpperCase(className);
    // A class registered as a whole matches any property name.
    return f.ignoredClasses.count(cls) != 0 ||
           f.ignoredProperties.count({cls, base::UpperCase(propertyName)}) != 0;
}

}  // namespace i18n
