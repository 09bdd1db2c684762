// Tree to text. Values from the data and the loops are borrowed, not
// copied; only computed values (literals, sums, range lists) are owned.
// Every tag, expression node and loop turn costs a step, a range list and a
// joined string cost their size, so a render ends within RenderLimits.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "export/template/template_engine.h"
#include "export/template/template_tree.h"

namespace template_engine {

namespace {

using json = nlohmann::json;

// Turns a parsed template and its data into text by one recursive walk. render starts a fresh
// Renderer, renderList takes the nodes in order, and evaluate and operate turn expressions into
// Value objects that are printed, tested or looped over. Each running loop keeps a Frame on
// frames_, and lookup searches those from the innermost outward before it turns to the data.
// Failures travel as exceptions: fail throws the final error at once, while NotFound and JSON
// library errors are turned into one in render.
[[noreturn]] void fail(const std::string& message) { throw TemplateError(ErrorKind::Render, message); }

// A name that is not there; `default` catches it, everyone else reports it.
struct NotFound {
    std::string name;
};

// Either points at JSON that lives elsewhere or holds its own. A reference from get() into an
// owned value dies with the Value, so callers keep the Value in a local or use the reference
// within the same full expression.
class Value {
public:
    static Value borrow(const json& value) {
        Value v;
        v.ref_ = &value;
        return v;
    }
    static Value own(json value) {
        Value v;
        v.owned_ = std::move(value);
        return v;
    }
    const json& get() const { return ref_ != nullptr ? *ref_ : owned_; }
    bool isBorrowed() const { return ref_ != nullptr; }

private:
    const json* ref_ = nullptr;
    json owned_;
};

bool truthy(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v != 0;
    if (v.is_null()) return false;
    // Strings do not go by content: both "0" and an empty string are true.
    if (v.is_string()) return true;
    return !v.empty();
}

// Integers that fit 64 signed bits; anything else takes the double path.
bool asInt64(const json& v, std::int64_t& out) {
    // Asked first because is_number_integer is also true for unsigned numbers; read as signed,
    // 18446744073709551615 would turn into -1.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        out = static_cast<std::int64_t>(u);
        return true;
    }
    if (v.is_number_integer()) {
        out = v.get<std::int64_t>();
        return true;
    }
    return false;
}

// The element of a list that a path segment names, as a JSON pointer would:
// decimal digits without a leading zero, inside the list.
const json* element(const json& list, const std::string& segment) {
    // At most 19 digits keep the index below 10^19, which fits 64 unsigned bits, so the sum below
    // cannot overflow. "0" passes, "01" does not.
    if (segment.empty() || segment.size() > 19 || (segment.size() > 1 && segment[0] == '0')) return nullptr;
    std::uint64_t index = 0;
    for (char c : segment) {
        if (c < '0' || c > '9') return nullptr;
        index = index * 10 + static_cast<unsigned>(c - '0');
    }
    return index < list.size() ? &list[index] : nullptr;
}

// Follows the path down from at, starting with path[from]; a null pointer means not found. A key
// that holds a JSON null is found. Texts and numbers have no parts, so name.x ends in null.
const json* walk(const json* at, const std::vector<std::string>& path, std::size_t from) {
    for (std::size_t i = from; at != nullptr && i < path.size(); ++i) {
        if (at->is_object()) {
            const auto it = at->find(path[i]);
            at = it == at->end() ? nullptr : &*it;
        } else if (at->is_array()) {
            at = element(*at, path[i]);
        } else {
            at = nullptr;
        }
    }
    return at;
}

// One loop: its variables and the parts of "loop" for the current turn,
// kept as values so that a turn costs no allocation. The "loop" object as a
// whole is built only when a template asks for it.
struct Frame {
    const std::string* keyName;
    const std::string* valueName;
    const Frame* parent;
    json key;
    const json* value = nullptr;
    json index, index1, isFirst, isLast;
    // Built once per turn and then left alone: a loop may be walking it.
    mutable json whole;
    mutable bool built = false;

    void turn(std::size_t i, std::size_t size) {
        index = i;
        index1 = i + 1;
        isFirst = i == 0;
        isLast = i + 1 == size;
        built = false;
    }

    const json& object() const {
        if (!built) {
            whole = json{{"index", index}, {"index1", index1}, {"is_first", isFirst}, {"is_last", isLast}};
            if (parent != nullptr) whole["parent"] = parent->object();
            built = true;
        }
        return whole;
    }

    // "loop", "loop.parent.index" and the like, from path[1] on.
    const json* lookupLoop(const std::vector<std::string>& path) const {
        const Frame* f = this;
        // path[0] is "loop" itself. For loop.parent.index, "parent" moves f one loop outward, then
        // "index" picks that frame's counter; one "parent" too many means not found.
        std::size_t i = 1;
        for (; i < path.size() && path[i] == "parent"; ++i) {
            f = f->parent;
            if (f == nullptr) return nullptr;
        }
        if (i == path.size()) return &f->object();
        const std::string& part = path[i];
        const json* found = part == "index" ? &f->index : part == "index1" ? &f->index1
                          : part == "is_first" ? &f->isFirst : part == "is_last" ? &f->isLast : nullptr;
        return walk(found, path, i + 1);
    }
};

class Renderer {
public:
    Renderer(const json& data, const RenderLimits& limits) : data_(data), limits_(limits) {}

    std::string run(const NodeList& nodes) {
        renderList(nodes);
        return std::move(out_);
    }

private:
    void spend(std::size_t steps) {
        // Compares with what is left instead of adding first, so a huge request cannot overflow
        // the sum.
        if (steps > limits_.maxSteps - steps_) fail("rendering exceeds the limit of " + std::to_string(limits_.maxSteps) + " steps");
        steps_ += steps;
    }

    void checkSize(std::size_t size) const {
        if (size > limits_.maxOutput) fail("output exceeds the limit of " + std::to_string(limits_.maxOutput) + " bytes");
    }

    void write(const std::string& text) {
        checkSize(out_.size() + text.size());
        out_.append(text);
    }

    void renderList(const NodeList& nodes) {
        for (const Node& node : nodes) {
            spend(1);
            switch (node.kind) {
            case Node::Kind::Text:
                write(node.text);
                break;
            case Node::Kind::Output:
                print(evaluate(*node.expression).get());
                break;
            case Node::Kind::If:
                for (const Branch& branch : node.branches) {
                    // A null condition is the else branch. The first branch that holds ends the
                    // search, so later conditions are not evaluated.
                    if (branch.condition == nullptr || truthy(evaluate(*branch.condition).get())) {
                        renderList(branch.body);
                        break;
                    }
                }
                break;
            case Node::Kind::For:
                renderLoop(node);
                break;
            }
        }
    }

    void print(const json& v) {
        if (v.is_string()) {
            write(v.get_ref<const std::string&>());
        } else if (v.is_number_integer()) {
            write(v.is_number_unsigned() ? std::to_string(v.get<std::uint64_t>()) : std::to_string(v.get<std::int64_t>()));
        } else if (!v.is_null()) {
            // Null prints nothing. Booleans, doubles, lists and objects take their JSON form; dump
            // throws on text that is not UTF-8, which render reports.
            write(v.dump());
        }
    }

    void renderLoop(const Node& node) {
        // Evaluated before the new frame is pushed, so in "for x in x" the second x is the outer
        // one. The Value must stay in a local, since items may refer to a list it owns, as with
        // range(3).
        const Value walked = evaluate(*node.expression);
        const json& items = walked.get();
        const bool overObject = !node.keyName.empty();
        if (overObject && !items.is_object()) fail("object must be an object");
        if (!overObject && !items.is_array()) fail("object must be an array");

        Frame frame{&node.keyName, &node.valueName, frames_.empty() ? nullptr : frames_.back(), {}, nullptr, {}, {}, {}, {}, {}, false};
        // The pop below is skipped when the body throws. That leaves no stale frame in use,
        // because default catches within a single expression, where no loop can start, and other
        // exceptions end the render.
        frames_.push_back(&frame);
        const std::size_t size = items.size();
        std::size_t index = 0;
        for (auto it = items.begin(); it != items.end(); ++it, ++index) {
            spend(1);
            if (overObject) frame.key = it.key();
            frame.value = &*it;
            frame.turn(index, size);
            renderList(node.body);
        }
        frames_.pop_back();
    }

    // The innermost loop wins and the data comes last. Once the first part matches a loop variable
    // the search ends there: a missing x.k is not sought further out or in the data.
    const json* lookup(const std::vector<std::string>& path) const {
        const std::string& first = path[0];
        for (auto f = frames_.rbegin(); f != frames_.rend(); ++f) {
            const Frame& frame = **f;
            if (first == *frame.valueName) return walk(frame.value, path, 1);
            // A loop over a list has an empty key name; without the first test it would match a
            // path that starts with an empty part, as splitName can return.
            if (!frame.keyName->empty() && first == *frame.keyName) return walk(&frame.key, path, 1);
            if (first == "loop") return frame.lookupLoop(path);
        }
        return walk(&data_, path, 0);
    }

    Value evaluate(const Expression& e) {
        spend(1);
        switch (e.kind) {
        case Expression::Kind::Literal:
            return Value::borrow(e.literal);
        case Expression::Kind::Name:
            if (const json* found = lookup(e.path)) return Value::borrow(*found);
            throw NotFound{e.name};
        case Expression::Kind::Operation:
            break;
        }
        return operate(e);
    }

    Value operate(const Expression& e) {
        const auto& args = e.operands;
        switch (e.op) {
        case Op::Not:
            return Value::own(!truthy(evaluate(*args[0]).get()));
        case Op::Negate:
            return negate(evaluate(*args[0]).get());
        case Op::And:
            // The right side stays unevaluated when the left is false, so "off and missing" is no
            // error. The result is a boolean, not one of the operands.
            return Value::own(truthy(evaluate(*args[0]).get()) && truthy(evaluate(*args[1]).get()));
        case Op::Or:
            return Value::own(truthy(evaluate(*args[0]).get()) || truthy(evaluate(*args[1]).get()));
        case Op::Default:
            // Only a missing name leads to the second operand, even one deep inside the first, as
            // in default(length(missing), -1). A type error or an exceeded limit passes through,
            // and a name that holds null counts as present.
            try {
                return evaluate(*args[0]);
            } catch (const NotFound&) {
                return evaluate(*args[1]);
            }
        case Op::Exists: {
            const Value name = evaluate(*args[0]);
            if (!name.get().is_string()) fail("exists needs a name as a string");
            return Value::own(lookup(splitName(name.get().get_ref<const std::string&>())) != nullptr);
        }
        default:
            break;
        }
        // The cases above must return before this point, because they decide for themselves
        // whether and when an operand is evaluated.
        const Value a = evaluate(*args[0]);
        switch (e.op) {
        case Op::Length: {
            const json& v = a.get();
            return Value::own(v.is_string() ? v.get_ref<const std::string&>().size() : v.size());
        }
        case Op::Range:
            return range(a.get());
        default:
            break;
        }
        const Value b = evaluate(*args[1]);
        const json& x = a.get();
        const json& y = b.get();
        switch (e.op) {
        case Op::Equal: return Value::own(x == y);
        case Op::NotEqual: return Value::own(x != y);
        case Op::Less: return Value::own(x < y);
        case Op::LessEqual: return Value::own(x <= y);
        case Op::Greater: return Value::own(x > y);
        case Op::GreaterEqual: return Value::own(x >= y);
        case Op::Add: return add(x, y);
        case Op::Subtract: return subtract(x, y);
        case Op::At: return at(a, y);
        default: fail("unknown operation");
        }
    }

    static std::vector<std::string> splitName(const std::string& name) {
        // Starts with one part, so the result is not empty even for an empty name, and lookup can
        // read path[0]. "a..b" gives a, an empty part and b.
        std::vector<std::string> path(1);
        for (char c : name) {
            if (c == '.') {
                path.emplace_back();
            } else {
                path.back() += c;
            }
        }
        return path;
    }

    static Value negate(const json& v) {
        std::int64_t i = 0;
        // The smallest 64-bit integer has no positive counterpart, so it goes the double way.
        if (asInt64(v, i) && i != std::numeric_limits<std::int64_t>::min()) return Value::own(-i);
        return Value::own(-v.get<double>());
    }

    Value add(const json& x, const json& y) {
        if (x.is_string() && y.is_string()) {
            const auto& s = x.get_ref<const std::string&>();
            const auto& t = y.get_ref<const std::string&>();
            // Size and steps are checked before joining, so a refused sum is not built. The charge
            // is one step per full 64 bytes: 1000 bytes cost 15.
            checkSize(s.size() + t.size());
            spend((s.size() + t.size()) / 64);
            return Value::own(s + t);
        }
        std::int64_t i = 0, j = 0, sum = 0;
        // Integers stay exact until they overflow: 9223372036854775807 + 1 falls through and
        // becomes about 9.22e18 as a double. A text beside a number makes the conversion below
        // throw.
        if (asInt64(x, i) && asInt64(y, j) && !__builtin_add_overflow(i, j, &sum)) return Value::own(sum);
        return Value::own(x.get<double>() + y.get<double>());
    }

    static Value subtract(const json& x, const json& y) {
        std::int64_t i = 0, j = 0, difference = 0;
        if (asInt64(x, i) && asInt64(y, j) && !__builtin_sub_overflow(i, j, &difference)) return Value::own(difference);
        return Value::own(x.get<double>() - y.get<double>());
    }

    Value range(const json& n) {
        std::int64_t count = 0;
        if (!asInt64(n, count)) {
            const double d = n.get<double>();
            // The cast cuts toward zero, so 100.9 counts as 100. The bound keeps it within 64
            // bits, since casting a larger double is undefined. What fails the test, such as
            // 1e300, becomes one more than the limit and is refused below.
            count = std::isfinite(d) && std::fabs(d) < 9e18 ? static_cast<std::int64_t>(d) : limits_.maxRange + 1;
        }
        if (count > limits_.maxRange)
            fail("range(" + n.dump() + ") exceeds the limit of " + std::to_string(limits_.maxRange));
        json list = json::array();
        if (count <= 0) return Value::own(std::move(list));
        // Paid before the memory is reserved, so a count that the remaining steps do not cover
        // reserves nothing.
        spend(static_cast<std::size_t>(count));
        list.get_ref<json::array_t&>().reserve(static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) list.push_back(i);
        return Value::own(std::move(list));
    }

    // The element stays borrowed when the container is: no copy of data.
    static Value at(const Value& container, const json& key) {
        const json& c = container.get();
        const json* found = nullptr;
        if (c.is_array()) {
            std::int64_t index = 0;
            if (!asInt64(key, index)) {
                // asInt64 fails for two reasons: the key is an integer above the signed range, or
                // it is no integer at all.
                if (key.is_number_unsigned()) fail("array index " + std::to_string(key.get<std::uint64_t>()) + " is out of range");
                fail("array index must be an integer");
            }
            if (index < 0 || static_cast<std::uint64_t>(index) >= c.size())
                fail("array index " + std::to_string(index) + " is out of range");
            found = &c[static_cast<std::size_t>(index)];
        } else if (c.is_object()) {
            if (!key.is_string()) fail("object key must be a string");
            const auto it = c.find(key.get_ref<const std::string&>());
            // Thrown as a finished error, not as NotFound, so default does not replace a missing
            // key.
            if (it == c.end()) fail("key '" + key.get_ref<const std::string&>() + "' not found");
            found = &*it;
        } else {
            fail("at needs an array or an object");
        }
        // An owned container dies with its Value: its parts must be copied.
        return container.isBorrowed() ? Value::borrow(*found) : Value::own(*found);
    }

    const json& data_;
    const RenderLimits& limits_;
    std::string out_;
    std::size_t steps_ = 0;
    // Innermost loop last. The pointers lead to locals of renderLoop calls that are still running.
    std::vector<Frame*> frames_;
};

}  // namespace

std::string render(const Template& parsed, const nlohmann::json& data, const RenderLimits& limits) {
    try {
        return Renderer(data, limits).run(parsed.tree().nodes);
    } catch (const NotFound& missing) {
        throw TemplateError(ErrorKind::Render, "variable '" + missing.name + "' not found");
    } catch (const nlohmann::json::exception& e) {
        throw TemplateError(ErrorKind::Render, e.what());
    }
}

}  // namespace template_engine
