// The tree's own operations: dispatch, release, and the checks that the
// class list in nodes.def describes the classes as declared. (A node's
// outline, `visit`, is the outline's: views/outline.cpp.)
#include "syntax_tree.h"

#include <type_traits>

#define SYSY_ACCEPT_BODY(Name) \
    void Name::accept(Visitor& visitor) { visitor.visit##Name(*this); }
SYSY_NODE_CLASSES(SYSY_ACCEPT_BODY)
#undef SYSY_ACCEPT_BODY

const char* node_kind_name(NodeKind kind) {
    static const char* const names[node_kind_count] = {
#define SYSY_KIND_NAME(Name) #Name,
        SYSY_NODE_CLASSES(SYSY_KIND_NAME)
#undef SYSY_KIND_NAME
    };
    auto index = static_cast<size_t>(kind);
    return index < static_cast<size_t>(node_kind_count) ? names[index] : "?";
}

namespace {

// Children of nodes being destroyed wait in a queue for their turn, so
// releasing a tree is a loop rather than a recursion as deep as the tree.
// The flags and the pointer are trivially destructible, so they can be read
// at any time, also while the thread's other objects are destroyed; the
// queue itself is made the first time a child needs it, where its making
// can fail safely.
thread_local bool draining = false;
thread_local bool queue_gone = false;
thread_local std::vector<std::shared_ptr<TreeNode>>* queue = nullptr;

struct Queue {
    std::vector<std::shared_ptr<TreeNode>> handles;
    Queue() { queue = &handles; }
    ~Queue() {
        queue_gone = true;
        queue = nullptr;
    }
};

void enqueue(std::shared_ptr<TreeNode>&& child) {
    if (!queue) {
        static thread_local Queue made;
        (void)made;
    }
    queue->push_back(std::move(child));
}

class Release {
public:
    Release() : outermost_(!draining) { draining = true; }
    ~Release() {
        if (!outermost_) return;
        while (queue && !queue->empty()) {
            std::shared_ptr<TreeNode> next = std::move(queue->back());
            queue->pop_back();
            next.reset();  // its destructor queues its own children
        }
        draining = false;
    }

    template <class T> void take(std::shared_ptr<T>& child) noexcept {
        if (!child || queue_gone) return;
        try {
            enqueue(std::move(child));
        } catch (...) {
            // No memory to queue it: the member is destroyed in place.
        }
    }
    template <class T> void take(std::vector<std::shared_ptr<T>>& children) noexcept {
        for (auto& child : children) take(child);
    }

private:
    bool outermost_;
};

}  // namespace

#define SYSY_RELEASE_MEMBER(Type, member) release.take(member);
#define SYSY_RELEASE_VALUE(Type, member)
#define SYSY_DESTRUCTOR(Name)                                                               \
    Name::~Name() {                                                                         \
        Release release;                                                                    \
        SYSY_NODE_MEMBERS(Name, SYSY_RELEASE_MEMBER, SYSY_RELEASE_MEMBER, SYSY_RELEASE_VALUE) \
    }
SYSY_NODE_CLASSES(SYSY_DESTRUCTOR)
#undef SYSY_DESTRUCTOR
#undef SYSY_RELEASE_VALUE
#undef SYSY_RELEASE_MEMBER

// ---- The class list agrees with the classes ----

#define SYSY_CHECK_ALIGNMENT(Name) \
    static_assert(alignof(Name) <= 8, "node memory aligns blocks to 8 bytes");
SYSY_NODE_CLASSES(SYSY_CHECK_ALIGNMENT)
#undef SYSY_CHECK_ALIGNMENT

namespace {

// What a class holds beyond its listed members: the two-operand levels'
// opOffset, a position as `range` is, right after their last listed member.
// The mirror below adds it in the same place (the tail padding of the listed
// members, where the ABI puts a derived class's first member), so the sizes
// agree whatever the width of a pointer.
template <class T> constexpr bool has_operator_offset = false;
template <> constexpr bool has_operator_offset<MulExp> = true;
template <> constexpr bool has_operator_offset<AddExp> = true;
template <> constexpr bool has_operator_offset<RelExp> = true;
template <> constexpr bool has_operator_offset<EqExp> = true;
template <> constexpr bool has_operator_offset<LAndExp> = true;
template <> constexpr bool has_operator_offset<LOrExp> = true;
template <class Listed, bool operator_offset> struct WithUnlisted : Listed {};
template <class Listed> struct WithUnlisted<Listed, true> : Listed {
    uint32_t opOffset;
};
#define SYSY_CHECK_OPERATOR_OFFSET(Name) \
    static_assert(std::is_same<decltype(Name::opOffset), uint32_t>::value, #Name "::opOffset is a uint32_t");
SYSY_CHECK_OPERATOR_OFFSET(MulExp)
SYSY_CHECK_OPERATOR_OFFSET(AddExp)
SYSY_CHECK_OPERATOR_OFFSET(RelExp)
SYSY_CHECK_OPERATOR_OFFSET(EqExp)
SYSY_CHECK_OPERATOR_OFFSET(LAndExp)
SYSY_CHECK_OPERATOR_OFFSET(LOrExp)
#undef SYSY_CHECK_OPERATOR_OFFSET

// Every member listed has the listed type, and the listed members fill the
// class: a class of exactly those members (and the unlisted ones above) has
// the same size.
#define SYSY_CHECK_CHILD(Type, member) \
    static_assert(std::is_same<decltype(Self::member), Handle<Type>>::value, #member " is a Handle<" #Type ">");
#define SYSY_CHECK_LIST(Type, member)                                                \
    static_assert(std::is_same<decltype(Self::member), HandleList<Type>>::value, \
                  #member " is a HandleList<" #Type ">");
#define SYSY_CHECK_VALUE(Type, member) \
    static_assert(std::is_same<decltype(Self::member), Type>::value, #member " is a " #Type);
#define SYSY_MIRROR_CHILD(Type, member) Handle<Type> member;
#define SYSY_MIRROR_LIST(Type, member) HandleList<Type> member;
#define SYSY_MIRROR_VALUE(Type, member) Type member;
#define SYSY_CHECK_CLASS(Name)                                                                  \
    struct Check##Name {                                                                        \
        using Self = ::Name;                                                                    \
        SYSY_NODE_MEMBERS(Name, SYSY_CHECK_CHILD, SYSY_CHECK_LIST, SYSY_CHECK_VALUE)            \
    };                                                                                          \
    struct Mirror##Name : TreeNode {                                                            \
        SYSY_NODE_MEMBERS(Name, SYSY_MIRROR_CHILD, SYSY_MIRROR_LIST, SYSY_MIRROR_VALUE)         \
    };                                                                                          \
    static_assert(sizeof(WithUnlisted<Mirror##Name, has_operator_offset<::Name>>) == sizeof(::Name),   \
                  #Name " has members nodes.def does not list");
SYSY_NODE_CLASSES(SYSY_CHECK_CLASS)
#undef SYSY_CHECK_CLASS
#undef SYSY_MIRROR_VALUE
#undef SYSY_MIRROR_LIST
#undef SYSY_MIRROR_CHILD
#undef SYSY_CHECK_VALUE
#undef SYSY_CHECK_LIST
#undef SYSY_CHECK_CHILD

}  // namespace
