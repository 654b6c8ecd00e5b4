#ifndef CORVANTA_SEARCH_TREE_H
#define CORVANTA_SEARCH_TREE_H

namespace Talvik {

// One position of a tree: its links and its element.
template <class T>
struct tree_node_ {
    tree_node_* parent = nullptr;
    tree_node_* first_child = nullptr;
    tree_node_* last_child = nullptr;
    tree_node_* prev_sibling = nullptr;
    tree_node_* next_sibling = nullptr;
    T data = T();
};

// A small ordered n-ary tree, just what the search's expression trees need.
//
// Two sentinel positions, head and feet, bracket the chain of top-level
// positions: head's next sibling is the first top-level position and feet's
// previous sibling the last; an empty tree has head and feet linked to each
// other. A whole-tree walk runs from begin() (head's next sibling) to end()
// (feet).
//
// The tree owns its positions, never what its elements point to: copying a
// tree of pointers copies the shape and the pointers, so both trees then
// point at the same objects.
template <class T>
class tree {
public:
    using tree_node = tree_node_<T>;

    class sibling_iterator;

    // A position, and whether the pre-order step skips its children.
    class iterator_base {
    public:
        iterator_base() = default;
        explicit iterator_base(tree_node* n) : node(n) {}

        T& operator*() const { return node->data; }
        T* operator->() const { return &node->data; }
        // The next pre-order step passes over this position's children.
        void skip_children() { skip_current_children_ = true; }
        bool has_children() const { return node->first_child != nullptr; }

        tree_node* node = nullptr;

    protected:
        bool skip_current_children_ = false;
    };

    // Depth first: a position before its children, children in order.
    class pre_order_iterator : public iterator_base {
    public:
        pre_order_iterator() = default;
        explicit pre_order_iterator(tree_node* n) : iterator_base(n) {}
        // The same position; past the last of a sibling chain, the position
        // that follows the parent's subtree in pre-order.
        pre_order_iterator(const sibling_iterator& s) : iterator_base(s.node) {
            if (this->node)
                return;
            tree_node* parent = s.parent();
            if (!parent)
                return;
            this->node = parent->last_child ? parent->last_child : parent;
            this->skip_children();
            ++(*this);
        }

        bool operator==(const pre_order_iterator& o) const { return this->node == o.node; }
        bool operator!=(const pre_order_iterator& o) const { return this->node != o.node; }

        pre_order_iterator& operator++() {
            if (!this->skip_current_children_ && this->node->first_child) {
                this->node = this->node->first_child;
                return *this;
            }
            this->skip_current_children_ = false;
            while (!this->node->next_sibling) {
                this->node = this->node->parent;
                if (!this->node)
                    return *this;
            }
            this->node = this->node->next_sibling;
            return *this;
        }
    };

    // Along one sibling chain; past the last sibling it still knows the
    // parent.
    class sibling_iterator : public iterator_base {
    public:
        sibling_iterator() = default;
        sibling_iterator(tree_node* n, tree_node* parent) : iterator_base(n), parent_(parent) {}

        bool operator==(const sibling_iterator& o) const { return this->node == o.node; }
        bool operator!=(const sibling_iterator& o) const { return this->node != o.node; }

        sibling_iterator& operator++() {
            this->node = this->node->next_sibling;
            return *this;
        }
        tree_node* parent() const { return parent_; }

    private:
        tree_node* parent_ = nullptr;
    };

    tree() { head_initialise_(); }
    tree(const tree& other) {
        head_initialise_();
        copy_(other);
    }
    tree& operator=(const tree&) = delete;
    ~tree() {
        clear();
        delete head;
        delete feet;
    }

    pre_order_iterator begin() const { return pre_order_iterator(head->next_sibling); }
    pre_order_iterator end() const { return pre_order_iterator(feet); }
    // The children of a position.
    sibling_iterator begin(const iterator_base& position) const {
        return sibling_iterator(position.node->first_child, position.node);
    }
    sibling_iterator end(const iterator_base& position) const { return sibling_iterator(nullptr, position.node); }

    bool empty() const { return head->next_sibling == feet; }

    // A new position holding x just before the given one, with the same
    // parent (before end(): at the end of the top level).
    pre_order_iterator insert(pre_order_iterator position, const T& x) {
        tree_node* n = new tree_node;
        n->data = x;
        tree_node* at = position.node;
        n->parent = at->parent;
        n->next_sibling = at;
        n->prev_sibling = at->prev_sibling;
        at->prev_sibling = n;
        if (n->prev_sibling)
            n->prev_sibling->next_sibling = n;
        else if (n->parent)
            n->parent->first_child = n;
        return pre_order_iterator(n);
    }

    // A new last child of the position, holding x.
    pre_order_iterator append_child(const iterator_base& position, const T& x) {
        tree_node* n = new tree_node;
        n->data = x;
        tree_node* p = position.node;
        n->parent = p;
        n->prev_sibling = p->last_child;
        if (p->last_child)
            p->last_child->next_sibling = n;
        else
            p->first_child = n;
        p->last_child = n;
        return pre_order_iterator(n);
    }

    // Puts a copy of the subtree at `from` (of this or another tree, but not
    // inside the subtree at `position`) in place of the subtree at
    // `position`; returns the new position.
    pre_order_iterator replace(pre_order_iterator position, const iterator_base& from) {
        erase_children(position);
        tree_node* old = position.node;
        tree_node* n = new tree_node;
        n->data = from.node->data;
        n->parent = old->parent;
        n->prev_sibling = old->prev_sibling;
        n->next_sibling = old->next_sibling;
        if (n->prev_sibling)
            n->prev_sibling->next_sibling = n;
        else if (n->parent)
            n->parent->first_child = n;
        if (n->next_sibling)
            n->next_sibling->prev_sibling = n;
        else if (n->parent)
            n->parent->last_child = n;
        delete old;
        copy_descendants_(n, from.node);
        return pre_order_iterator(n);
    }

    // Frees the subtree at the position; returns the pre-order position that
    // follows it.
    pre_order_iterator erase(pre_order_iterator position) {
        pre_order_iterator next = position;
        next.skip_children();
        ++next;
        erase_children(position);
        tree_node* n = position.node;
        if (n->prev_sibling)
            n->prev_sibling->next_sibling = n->next_sibling;
        else if (n->parent)
            n->parent->first_child = n->next_sibling;
        if (n->next_sibling)
            n->next_sibling->prev_sibling = n->prev_sibling;
        else if (n->parent)
            n->parent->last_child = n->prev_sibling;
        delete n;
        return next;
    }

    // Frees every descendant of the position, deepest first.
    void erase_children(const iterator_base& position) {
        tree_node* top = position.node;
        tree_node* cur = top->first_child;
        while (cur) {
            while (cur->first_child)
                cur = cur->first_child;
            tree_node* parent = cur->parent;
            parent->first_child = cur->next_sibling;
            if (parent->first_child)
                parent->first_child->prev_sibling = nullptr;
            else
                parent->last_child = nullptr;
            delete cur;
            if (parent->first_child)
                cur = parent->first_child;
            else
                cur = parent == top ? nullptr : parent;
        }
    }

    // Erases every top-level subtree.
    void clear() {
        while (!empty())
            erase(begin());
    }

private:
    void head_initialise_() {
        head = new tree_node;
        try {
            feet = new tree_node;
        } catch (...) {
            delete head;
            throw;
        }
        head->next_sibling = feet;
        feet->prev_sibling = head;
    }

    // Makes this tree a copy of the other: each top-level position of the
    // other is inserted at the end of the top level, then replaced by a copy
    // of its subtree.
    void copy_(const tree& other) {
        clear();
        for (tree_node* s = other.head->next_sibling; s != other.feet; s = s->next_sibling) {
            pre_order_iterator placed = insert(end(), s->data);
            replace(placed, iterator_base(s));
        }
    }

    // Copies the descendants of `from` below `to`, in the same shape.
    void copy_descendants_(tree_node* to, const tree_node* from) {
        const tree_node* s = from->first_child;
        tree_node* d = to; // the copy of s's parent
        while (s) {
            tree_node* c = append_child(iterator_base(d), s->data).node;
            if (s->first_child) {
                d = c;
                s = s->first_child;
                continue;
            }
            while (!s->next_sibling) {
                s = s->parent;
                d = d->parent;
                if (s == from)
                    return;
            }
            s = s->next_sibling;
        }
    }

    tree_node* head = nullptr;
    tree_node* feet = nullptr;
};

} // namespace Talvik

#endif
