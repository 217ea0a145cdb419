// The directory search handle that a batch owns from its first search to
// the end of its loop.
#ifndef ORUM_FIND_HANDLE_H
#define ORUM_FIND_HANDLE_H

#include "platform/platform.h"

class find_handle {
public:
    find_handle(const char* pattern, find_entry* first) : search_(find_first(pattern, first)) {}
    ~find_handle() { find_close(search_); }
    find_handle(const find_handle&) = delete;
    find_handle& operator=(const find_handle&) = delete;

    bool next(find_entry* entry) { return find_next(search_, entry); }
    explicit operator bool() const { return search_ != nullptr; }

private:
    find_search* search_;
};

#endif
