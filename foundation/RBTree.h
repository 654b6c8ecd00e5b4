#ifndef CORVANTA_FOUNDATION_RBTREE_H
#define CORVANTA_FOUNDATION_RBTREE_H

#include <utility>

namespace Utility {

template <class T>
struct rbLT {
    bool operator()(const T& a, const T& b) const { return a < b; }
};

// Orders unsigned integers from the greatest down.
struct uintLT {
    bool operator()(unsigned int a, unsigned int b) const { return a > b; }
};

// Ordered multimap: a red-black tree whose entries are also threaded on a
// doubly linked list in key order. Each distinct key has one tree node; later
// entries with an equal key are "duplicates", kept on the list only, right
// after the earlier entries of that key (insertion order).
//
// Every tree of one instantiation shares a single read-only sentinel, so an
// empty tree costs no allocation.
template <class K, class V, class Less = rbLT<K> >
class RBTree {
public:
    enum Colour { RED = 0, BLACK = 1, DUPLICATE = 2 };

    struct Node {
        Node* next;
        Node* prev;
        Node* left;
        Node* right;
        Node* parent;
        int colour;
        K key;
        V value;

        const K& GetKey() const { return key; }
        V& GetValue() { return value; }
        const V& GetValue() const { return value; }
        Node* GetNext() const { return next; }
        Node* GetPrev() const { return prev; }
    };

    RBTree() : head(nullptr), tail(nullptr), root(Sentinel()), nil(Sentinel()), count(0) {}

    RBTree(const RBTree& other) : RBTree() { CopyFrom(other); }

    RBTree(RBTree&& other) noexcept : RBTree() { Swap(other); }

    RBTree& operator=(const RBTree& other) {
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }

    RBTree& operator=(RBTree&& other) noexcept {
        if (this != &other) {
            Clear();
            Swap(other);
        }
        return *this;
    }

    ~RBTree() { Clear(); }

    void Swap(RBTree& other) noexcept {
        std::swap(head, other.head);
        std::swap(tail, other.tail);
        std::swap(root, other.root);
        std::swap(count, other.count);
    }

    Node* Insert(const K& key, const V& value) {
        Node* z = new Node{nullptr, nullptr, nil, nil, nullptr, RED, key, value};
        Node* y = nullptr;
        Node* x = root;
        while (x != nil) {
            y = x;
            if (less(key, x->key)) {
                x = x->left;
            } else if (less(x->key, key)) {
                x = x->right;
            } else {
                z->colour = DUPLICATE;
                LinkBefore(z, Successor(x));
                ++count;
                return z;
            }
        }
        if (y == nullptr) {
            root = z;
            z->colour = BLACK;
            head = tail = z;
            ++count;
            return z;
        }
        z->parent = y;
        if (less(key, y->key)) {
            y->left = z;
            LinkBefore(z, y);
        } else {
            Node* after = Successor(y);
            y->right = z;
            LinkBefore(z, after);
        }
        InsertFixup(z);
        ++count;
        return z;
    }

    // The first entry, in the tree's order, whose key is not ordered before
    // `key` (for equal keys, the one inserted first); null when none.
    Node* LowerBound(const K& key) const {
        Node* candidate = nullptr;
        Node* x = root;
        while (x != nil) {
            if (less(key, x->key)) {
                candidate = x;
                x = x->left;
            } else if (less(x->key, key)) {
                x = x->right;
            } else {
                return x;
            }
        }
        return candidate;
    }

    void Clear() {
        Node* n = head;
        while (n) {
            Node* next = n->next;
            delete n;
            n = next;
        }
        head = tail = nullptr;
        root = nil;
        count = 0;
    }

    Node* GetFirst() const { return head; }
    Node* GetLast() const { return tail; }
    int GetCount() const { return count; }
    bool Empty() const { return count == 0; }

    // Tree shape, for checking balance.
    const Node* GetRoot() const { return root; }
    bool IsSentinel(const Node* n) const { return n == nil; }

private:
    static Node* Sentinel() {
        static Node sentinel{nullptr, nullptr, &sentinel, &sentinel, nullptr, BLACK, K(), V()};
        return &sentinel;
    }

    void CopyFrom(const RBTree& other) {
        for (Node* n = other.head; n; n = n->next)
            Insert(n->key, n->value);
    }

    // The in-order successor of a tree node among the tree nodes; null for the
    // last one.
    Node* Successor(Node* x) const {
        if (x->right != nil) {
            x = x->right;
            while (x->left != nil)
                x = x->left;
            return x;
        }
        Node* p = x->parent;
        while (p && x == p->right) {
            x = p;
            p = p->parent;
        }
        return p;
    }

    // Links z into the list just before `at`, or at the tail when `at` is null.
    void LinkBefore(Node* z, Node* at) {
        if (at == nullptr) {
            z->prev = tail;
            z->next = nullptr;
            if (tail)
                tail->next = z;
            else
                head = z;
            tail = z;
            return;
        }
        z->next = at;
        z->prev = at->prev;
        if (at->prev)
            at->prev->next = z;
        else
            head = z;
        at->prev = z;
    }

    void RotateLeft(Node* x) {
        Node* y = x->right;
        x->right = y->left;
        if (y->left != nil)
            y->left->parent = x;
        y->parent = x->parent;
        if (x->parent == nullptr)
            root = y;
        else if (x == x->parent->left)
            x->parent->left = y;
        else
            x->parent->right = y;
        y->left = x;
        x->parent = y;
    }

    void RotateRight(Node* x) {
        Node* y = x->left;
        x->left = y->right;
        if (y->right != nil)
            y->right->parent = x;
        y->parent = x->parent;
        if (x->parent == nullptr)
            root = y;
        else if (x == x->parent->right)
            x->parent->right = y;
        else
            x->parent->left = y;
        y->right = x;
        x->parent = y;
    }

    void InsertFixup(Node* z) {
        while (z != root && z->parent->colour == RED) {
            Node* p = z->parent;
            Node* g = p->parent;   // a red node is never the root
            if (p == g->left) {
                Node* uncle = g->right;
                if (uncle->colour == RED) {
                    p->colour = BLACK;
                    uncle->colour = BLACK;
                    g->colour = RED;
                    z = g;
                } else {
                    if (z == p->right) {
                        z = p;
                        RotateLeft(z);
                        p = z->parent;
                    }
                    p->colour = BLACK;
                    g->colour = RED;
                    RotateRight(g);
                }
            } else {
                Node* uncle = g->left;
                if (uncle->colour == RED) {
                    p->colour = BLACK;
                    uncle->colour = BLACK;
                    g->colour = RED;
                    z = g;
                } else {
                    if (z == p->left) {
                        z = p;
                        RotateRight(z);
                        p = z->parent;
                    }
                    p->colour = BLACK;
                    g->colour = RED;
                    RotateLeft(g);
                }
            }
        }
        root->colour = BLACK;
    }

    Less less;
    Node* head;
    Node* tail;
    Node* root;
    Node* nil;
    int count;
};

} // namespace Utility

#endif
