// A singly linked list in reading order whose nodes it owns: the named
// series lists of a run. T has a `next` pointer; head and the next links run
// through the nodes in the order they were appended, and the nodes keep
// their addresses for the life of the list.
#pragma once
#include <memory>
#include <vector>

template <class T>
struct owned_list {
  T* head = nullptr;  // null when empty
  T* tail = nullptr;
  std::vector<std::unique_ptr<T>> nodes;

  // Appends an empty node at the end and returns it.
  T* append() {
    nodes.push_back(std::make_unique<T>());
    T* node = nodes.back().get();
    if (tail == nullptr) head = node;
    else tail->next = node;
    tail = node;
    return node;
  }
};
