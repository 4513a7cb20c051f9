/*
 * Keeps the owner's two link lists free of duplicates. Adding a pointer that is already listed
 * does nothing, and removing a pointer drops it, or does nothing when it is absent.
 */
#include "db/client/component_owner.h"

#include <algorithm>

namespace db {
namespace {

// A linear search, so each add costs the length of the list.
template <class T>
void AddOnce(std::vector<T*>& list, T* item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <class T>
void Remove(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

void ComponentOwner::AddSession(TTabulaSession* session) { AddOnce(sessions_, session); }
void ComponentOwner::RemoveSession(TTabulaSession* session) { Remove(sessions_, session); }
void ComponentOwner::AddSessionUser(SessionNameUser* user) { AddOnce(sessionUsers_, user); }
void ComponentOwner::RemoveSessionUser(SessionNameUser* user) { Remove(sessionUsers_, user); }

}  // namespace db
