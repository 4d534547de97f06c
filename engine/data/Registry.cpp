#include "engine/data/Registry.h"

#include "engine/core/Log.h"

namespace engine {

Registry& Registry::Instance() {
    static Registry registry;
    return registry;
}

int Registry::InvokeMethod(SceneObject& object, std::string_view name) const {
    auto it = methods_.find(std::string(name));
    if (it == methods_.end()) return 0;
    int called = 0;
    // Index loop: a method may add components to the object.
    for (std::size_t i = 0; i < object.Components().size(); ++i) {
        engine::Component& c = *object.Components()[i];
        for (const MethodEntry& m : it->second)
            if (m.call(c)) {
                ++called;
                break;
            }
    }
    return called;
}

bool MethodBinding::Invoke() const {
    if (!target) {
        Log::Error("cannot call '" + method + "': its target object is missing");
        return false;
    }
    if (Registry::Instance().InvokeMethod(*target, method) == 0) {
        Log::Error("cannot call '" + method + "': no component of '" + target->Name() + "' has it");
        return false;
    }
    return true;
}

int MethodEvent::Invoke() const {
    int reached = 0;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].Invoke()) ++reached;
    return reached;
}

std::string DescribeJson(const Json& j, std::size_t maxChars) {
    std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (s.size() <= maxChars) return s;
    std::size_t cut = maxChars;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
    return s + "...";
}

namespace detail {

bool ReadFloats(const Json& j, float* out, std::size_t minCount, std::size_t maxCount,
                LoadContext& ctx, std::string_view expected) {
    if (!j.is_array() || j.size() < minCount || j.size() > maxCount)
        return ctx.Fail(expected, j), false;
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) {
            PathScope scope(ctx, i);
            return ctx.Fail("a number", j[i]), false;
        }
        out[i] = j[i].get<float>();
    }
    return true;
}

bool ReadRecord(const RecordType& type, void* object, const Json& j, LoadContext& ctx) {
    if (!j.is_object()) return ctx.Fail("a " + type.name + " record (an object)", j), false;
    for (auto it = j.begin(); it != j.end(); ++it) {
        PathScope scope(ctx, it.key());
        const FieldInfo* field = nullptr;
        for (const auto& f : type.fields)
            if (f.name == it.key()) field = &f;
        if (!field) {
            std::string known;
            for (const auto& f : type.fields) known += (known.empty() ? "" : ", ") + f.name;
            return ctx.FailText("a field of " + type.name + " (" + known + ")",
                                "unknown field \"" + it.key() + "\""),
                   false;
        }
        if (!field->read(object, it.value(), ctx)) return false;
    }
    return CheckRequired(type.fields, j, ctx);
}

bool CheckRequired(const std::vector<FieldInfo>& fields, const Json& j, LoadContext& ctx) {
    for (const FieldInfo& f : fields)
        if (f.nonEmpty && !j.contains(f.name))
            return ctx.FailText("a field \"" + f.name + "\" with at least one entry",
                                "no such field"),
                   false;
    return true;
}

}  // namespace detail
}  // namespace engine
