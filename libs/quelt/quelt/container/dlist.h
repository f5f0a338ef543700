// An intrusive circular doubly linked list whose head is a node of the list.
#pragma once

namespace quelt {

struct dlist_node {
    dlist_node* next;
    dlist_node* prev;

    dlist_node() : next(this), prev(this) {}
    dlist_node(const dlist_node&) = delete;
    dlist_node& operator=(const dlist_node&) = delete;
    ~dlist_node() { unlink(); }

    // Takes the node out of its list; an unlinked node points at itself.
    void unlink() {
        prev->next = next;
        next->prev = prev;
        next = this;
        prev = this;
    }

    bool is_linked() const { return next != this; }

    dlist_node* next_node() const { return next; }

    // Unlinks the node, then inserts it right after `other`.
    void move_next_than(dlist_node* other) {
        unlink();
        next = other->next;
        prev = other;
        other->next->prev = this;
        other->next = this;
    }

    // Unlinks the node, then inserts it right before `other`.
    void move_prev_than(dlist_node* other) {
        unlink();
        next = other;
        prev = other->prev;
        other->prev->next = this;
        other->prev = this;
    }
};

struct dlist_base {
    dlist_node list;

    bool empty() const { return !list.is_linked(); }

    // The first node after the head, or null for an empty list.
    dlist_node* first_node() const { return empty() ? nullptr : list.next; }

    void move_front(dlist_node* node) { node->move_next_than(&list); }
    void move_back(dlist_node* node) { node->move_prev_than(&list); }
    void move_next(dlist_node* node, dlist_node* after) { node->move_next_than(after); }
    void move_prev(dlist_node* node, dlist_node* before) { node->move_prev_than(before); }
};

} // namespace quelt
