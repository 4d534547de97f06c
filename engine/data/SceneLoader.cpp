/*
 * Turns JSON text into scenes and templates. Load reads a file and hands its text to LoadText,
 * which parses it and goes on to BuildScene; there a Builder makes objects and components in a
 * first pass and reads component fields in a second, once the ids of the file are known. A
 * FileContext keeps the current path and the first error, which ends the work. Templates take the
 * same two passes through a process-wide cache, which keeps a built original to copy from. Two
 * object trees can also be compared part by part, for instance two copies of one template.
 */
#include "engine/data/SceneLoader.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/Registry.h"

namespace engine {
namespace {

constexpr std::size_t kMaxShownValue = 80;

// Objects nest at most this deep in one file (a root object is level 1). Real hierarchies, a
// fighter's bones included, stay far below; the limit keeps a hostile file from exhausting the
// stack of everything that walks a hierarchy.
constexpr int kMaxHierarchyDepth = 64;

// A value as the error message shows it: compact JSON, cut short on a character boundary.
std::string Describe(const JsonValue& j) { return j.Describe(kMaxShownValue); }

// Writes the text as a JSON string, so quotes and control characters in it appear escaped, and
// cuts it past 80 bytes. If the first byte to go is a UTF-8 continuation byte (10xxxxxx), the cut
// moves back to that character's first byte, so the whole character goes. A cut string loses its
// closing quote.
std::string Quoted(std::string_view s) {
    JsonWriter w;
    w.String(s);
    std::string q = w.Take();
    if (q.size() <= kMaxShownValue) return q;
    std::size_t cut = kMaxShownValue;
    while (cut > 0 && (static_cast<unsigned char>(q[cut]) & 0xC0) == 0x80) --cut;
    q.resize(cut);
    return q + "...";
}

// BuildObject refuses a key outside this list and prints the list in the refusal, so a new object
// key has to be added here as well as read there.
const char* const kObjectKeys[] = {"name",     "id",       "active", "layer",      "tag",
                                   "position", "rotation", "scale",  "components", "children"};

bool IsObjectKey(const std::string& key) {
    for (const char* k : kObjectKeys)
        if (key == k) return true;
    return false;
}

std::string ObjectKeyList() {
    std::string list;
    for (const char* k : kObjectKeys) list += (list.empty() ? "" : ", ") + std::string(k);
    return list;
}

std::string FieldList(const ComponentType& type) {
    std::string list;
    for (const FieldInfo& f : type.fields) list += (list.empty() ? "" : ", ") + f.name;
    list += (list.empty() ? "" : ", ") + std::string("enabled");
    return list;
}

enum class ReadStatus { Ok, Missing, Bad };

// A file that does not open is Missing, whatever the reason. An empty file is Ok with empty text,
// since the insertion then sets the fail bit of `text` and not of `in`; the JSON parser judges the
// empty string.
ReadStatus ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return ReadStatus::Missing;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return ReadStatus::Bad;
    out = std::move(text).str();
    return ReadStatus::Ok;
}

// The parser's message carries line and column.
std::string SyntaxError(const std::string& file, const std::string& why) {
    return file + (why.starts_with("syntax error") ? ": JSON " : ": bad JSON: ") + why;
}

class Builder;

// The loader's side of field reading: the JSON path of the value being read, the first error,
// and reference and template lookups within the file being read.
class FileContext final : public LoadContext {
public:
    explicit FileContext(std::string file) : file_(std::move(file)) {}

    void Fail(std::string_view expected, const JsonValue& found) override {
        FailText(expected, Describe(found));
    }
    // Keeps the first error and drops later ones, so the cause is not overwritten by failures that
    // follow from it. The path goes in as it stands at the call, which is why callers open a
    // PathScope before they fail on a value.
    void FailText(std::string_view expected, std::string_view found) override {
        if (Failed()) return;
        error_ = file_ + ": " + PathText() + ": expected ";
        error_ += expected;
        error_ += ", found ";
        error_ += found;
    }
    // A complete message from elsewhere (a template's own error).
    void SetError(std::string message) {
        if (!Failed()) error_ = std::move(message);
    }
    void PushPath(std::string_view key) override {
        path_.emplace_back(".");
        path_.back() += CutForMessage(key);
    }
    void PushIndex(std::size_t index) override {
        std::string& p = path_.emplace_back("[");
        p += std::to_string(index);
        p += ']';
    }
    void PopPath() override {
        if (!path_.empty()) path_.pop_back();
    }
    SceneObject* ResolveObject(const std::string& reference) override;
    Template LoadTemplate(const std::string& name) override;

    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& File() const { return file_; }
    // Joins the steps and drops a leading dot: ".objects", "[2]", ".name" gives "objects[2].name".
    // No steps gives "top level".
    std::string PathText() const {
        std::string text;
        for (const std::string& p : path_) text += p;
        if (!text.empty() && text.front() == '.') text.erase(0, 1);
        return text.empty() ? "top level" : text;
    }
    const std::vector<std::string>& Path() const { return path_; }
    void SetPath(std::vector<std::string> path) { path_ = std::move(path); }
    void SetBuilder(Builder* b) { builder_ = b; }

private:
    std::string file_;
    std::vector<std::string> path_;
    std::string error_;
    // Set while a Builder lives on this context and null otherwise; a reference resolved without
    // one is an error.
    Builder* builder_ = nullptr;
};

// Makes the objects of one file (a scene's object list or a template's one object) in a scene
// that is loading, then reads their components' fields.
class Builder {
public:
    // Ties the context to this builder, so that references met while fields are read come to
    // Resolve. The destructor unties it, so the context must outlive the builder.
    Builder(FileContext& ctx, Scene& scene) : ctx_(ctx), scene_(scene) { ctx_.SetBuilder(this); }
    ~Builder() { ctx_.SetBuilder(nullptr); }

    // Pass one, for the OBJECT `j` at the context's current path.
    SceneObject* BuildObject(const JsonValue& j, Transform* parent, int depth = 1, int parentIndex = -1);
    // Pass two.
    bool ReadFields();
    SceneObject* Resolve(const std::string& reference);
    // What the data said of one object, in the order the objects were made (parents first).
    struct BuiltObject {
        SceneObject* object;
        int parent;  // index in Built(), -1 for a root
        std::optional<Vector3> position;
        std::optional<Quaternion> rotation;  // as read, before the Transform normalises it
        std::optional<Vector3> scale;
        std::optional<int> layer;
        std::optional<bool> active;
        bool tag = false;
    };
    const std::vector<BuiltObject>& Built() const { return built_; }
    struct Pending {
        Component* component;
        const ComponentType* type;
        JsonValue json;
        std::vector<std::string> path;
    };
    // Every component made, in order; each one's JSON names its fields in the order read.
    const std::vector<Pending>& Components() const { return pending_; }
    // After a failed build into a running scene: the partial objects go at the end of the frame
    // and are never created.
    void Discard() {
        for (SceneObject* root : roots_) {
            root->SetActive(false);
            scene_.Destroy(root);
        }
    }

private:
    bool ReadTransform(const JsonValue& j, SceneObject& o, BuiltObject& record);
    bool BuildComponents(const JsonValue& list, SceneObject& o);

    FileContext& ctx_;
    Scene& scene_;
    std::vector<SceneObject*> roots_;
    std::vector<BuiltObject> built_;
    std::vector<Pending> pending_;
    struct IdEntry {
        SceneObject* object;
        std::string path;
    };
    std::unordered_map<std::string, IdEntry> ids_;
};

// Makes the object with its components, then its children by recursion, and returns null with the
// error in the context at the first fault. What was made before a fault stays in the scene; the
// caller drops the scene or calls Discard. built_ grows parents first and pending_ follows the
// same object order, which PreparedTemplate relies on.
SceneObject* Builder::BuildObject(const JsonValue& j, Transform* parent, int depth, int parentIndex) {
    if (!j.IsObject())
        return ctx_.Fail("an object {\"name\": ..., \"components\": [...]}", j), nullptr;
    // A root is level 1, so level 64 passes and level 65 is refused before its object is made.
    if (depth > kMaxHierarchyDepth)
        return ctx_.FailText("objects nested at most " + std::to_string(kMaxHierarchyDepth) +
                                 " levels deep",
                             "an object at level " + std::to_string(depth)),
               nullptr;
    // Unknown keys are refused before CreateObject, so a misspelt key such as "postion" is an
    // error and not a value silently left at its default.
    for (const auto& [key, value] : j.Members())
        if (!IsObjectKey(std::string(key))) {
            PathScope scope(ctx_, key);
            return ctx_.FailText("one of the object keys (" + ObjectKeyList() + ")",
                                 "unknown key " + Quoted(key)),
                   nullptr;
        }

    std::string name = "Object";
    if (JsonValue v = j.Find("name"); v.Exists()) {
        PathScope scope(ctx_, "name");
        if (!ReadField(v, name, ctx_)) return nullptr;
    }
    SceneObject* o = scene_.CreateObject(std::move(name), parent);
    if (!parent) roots_.push_back(o);
    // The record's place in built_, which the children get as their parent index. A place stays
    // right when built_ grows, where a reference to the record might not.
    const std::size_t self = built_.size();
    built_.push_back(BuiltObject{o, parentIndex, {}, {}, {}, {}, {}, false});

    if (JsonValue v = j.Find("id"); v.Exists()) {
        PathScope scope(ctx_, "id");
        if (!v.IsString() || v.GetString().empty())
            return ctx_.Fail("a non-empty id string", v), nullptr;
        const std::string& id = v.GetString();
        // try_emplace leaves an existing entry alone, so on a repeat `entry` is the first holder
        // and the message can name its path.
        auto [entry, inserted] = ids_.try_emplace(id, IdEntry{o, ctx_.PathText()});
        if (!inserted)
            return ctx_.FailText("an id that no other object of the file has",
                                 Quoted(id) + ", already the id at " + entry->second.path),
                   nullptr;
    }
    if (JsonValue v = j.Find("tag"); v.Exists()) {
        PathScope scope(ctx_, "tag");
        std::string tag;
        if (!ReadField(v, tag, ctx_)) return nullptr;
        o->SetTag(std::move(tag));
        built_[self].tag = true;
    }
    if (JsonValue v = j.Find("layer"); v.Exists()) {
        PathScope scope(ctx_, "layer");
        int layer = -1;
        if (!v.IsIntegerToken() || v.ReadNumber(layer) != NumberFit::Ok || layer < 0 || layer > 31)
            return ctx_.Fail("a layer number 0..31", v), nullptr;
        o->SetLayer(layer);
        built_[self].layer = layer;
    }
    if (!ReadTransform(j, *o, built_[self])) return nullptr;
    if (JsonValue v = j.Find("active"); v.Exists()) {
        PathScope scope(ctx_, "active");
        bool active = true;
        if (!ReadField(v, active, ctx_)) return nullptr;
        o->SetActive(active);  // while loading this only marks it; creation waits for activation
        built_[self].active = active;
    }
    if (JsonValue v = j.Find("components"); v.Exists()) {
        PathScope scope(ctx_, "components");
        if (!BuildComponents(v, *o)) return nullptr;
    }
    if (JsonValue v = j.Find("children"); v.Exists()) {
        PathScope scope(ctx_, "children");
        if (!v.IsArray()) return ctx_.Fail("a list of objects", v), nullptr;
        for (std::size_t i = 0; i < v.Size(); ++i) {
            PathScope item(ctx_, i);
            if (!BuildObject(v[i], &o->GetTransform(), depth + 1, static_cast<int>(self))) return nullptr;
        }
    }
    return o;
}

// Sets and records just the parts the file names. A missing key leaves the Transform's value alone
// and the optional empty, so a template copy skips the same setters as a load. The record takes
// the value as read and not what the Transform made of it.
bool Builder::ReadTransform(const JsonValue& j, SceneObject& o, BuiltObject& record) {
    Transform& t = o.GetTransform();
    if (JsonValue v = j.Find("position"); v.Exists()) {
        PathScope scope(ctx_, "position");
        Vector3 p;
        if (!ReadField(v, p, ctx_)) return false;
        t.SetLocalPosition(p);
        record.position = p;
    }
    if (JsonValue v = j.Find("rotation"); v.Exists()) {
        PathScope scope(ctx_, "rotation");
        Quaternion q;
        if (!ReadField(v, q, ctx_)) return false;
        t.SetLocalRotation(q);
        record.rotation = q;
    }
    if (JsonValue v = j.Find("scale"); v.Exists()) {
        PathScope scope(ctx_, "scale");
        Vector3 sc;
        if (!ReadField(v, sc, ctx_)) return false;
        t.SetLocalScale(sc);
        record.scale = sc;
    }
    return true;
}

// Attaches a component for each entry of the list with its creation put off, and queues its JSON
// for ReadFields. Fields cannot be read here because a reference may name an object further down
// the file, which does not exist yet.
bool Builder::BuildComponents(const JsonValue& list, SceneObject& o) {
    if (!list.IsArray())
        return ctx_.Fail("a list of components [{\"type\": ...}, ...]", list), false;
    const Registry& registry = Registry::Instance();
    for (std::size_t i = 0; i < list.Size(); ++i) {
        PathScope item(ctx_, i);
        const JsonValue c = list[i];
        if (!c.IsObject()) return ctx_.Fail("a component {\"type\": name, ...fields}", c), false;
        JsonValue typeName = c.Find("type");
        if (!typeName.Exists()) return ctx_.Fail("a component with a \"type\"", c), false;
        const ComponentType* type = nullptr;
        {
            PathScope typeScope(ctx_, "type");
            if (!typeName.IsString())
                return ctx_.Fail("the name of a component type", typeName), false;
            type = registry.FindComponent(typeName.GetString());
            if (!type) return ctx_.Fail("a registered component type", typeName), false;
        }
        Component* made =
            o.AttachComponent(type->make(), type->hooks, type->name, /*createNow=*/false);
        // The path, such as objects[0].components[1], is saved because the scopes that built it
        // are closed by the time ReadFields runs.
        pending_.push_back({made, type, c, ctx_.Path()});
    }
    return true;
}

// Runs after BuildObject has succeeded for the file's whole tree, when ids_ and the hierarchy are
// complete. Components are read in the order they were made and fields in the order the JSON gives
// them; the first failure ends the pass.
bool Builder::ReadFields() {
    for (const Pending& p : pending_) {
        ctx_.SetPath(p.path);
        // The field functions take the address that `self` returns for the component, or the
        // component's own where the type sets none. PreparedTemplate and Compare choose the
        // address in the same way, and the three have to agree.
        void* self = p.type->self ? p.type->self(p.component) : p.component;
        JsonValue enabled;
        for (const auto& [key, value] : p.json.Members()) {
            if (key == "type") continue;
            PathScope scope(ctx_, key);
            const FieldInfo* field = p.type->FindField(key);
            // A type's own field called "enabled" wins; otherwise the key is the component's
            // switch, held back until the fields are read.
            if (!field && key == "enabled") {
                if (!value.IsBool()) return ctx_.Fail("true or false", value), false;
                enabled = value;
                continue;
            }
            if (!field)
                return ctx_.FailText("a field of " + p.type->name + " (" + FieldList(*p.type) + ")",
                                     "unknown field " + Quoted(key)),
                       false;
            if (!field->read(self, value, ctx_)) {
                ctx_.FailText("a readable value", Describe(value));  // a reader that said nothing
                return false;
            }
        }
        if (!detail::CheckRequired(p.type->fields, p.json, ctx_)) return false;
        // Last, so that a component reacting to the switch sees its fields in place.
        if (enabled.Exists()) p.component->SetEnabled(enabled.GetBool());
    }
    return true;
}

// An id wins over a path of names: if one object has the id "Arm" and a root object is named
// "Arm", the reference "Arm" gives the first. Both searches start from what this builder made, so
// other objects of the scene are not found.
SceneObject* Builder::Resolve(const std::string& reference) {
    if (auto it = ids_.find(reference); it != ids_.end()) return it->second.object;
    if (SceneObject* o = Scene::FindUnder(roots_, reference)) return o;
    ctx_.FailText("an object's id or a path of names from the file's root objects",
                  Quoted(reference) + ", which names no object of this file");
    return nullptr;
}

SceneObject* FileContext::ResolveObject(const std::string& reference) {
    if (!builder_) return FailText("a reference", "references outside a file load"), nullptr;
    return builder_->Resolve(reference);
}

// ---- templates ----

// A template's objects as its file describes them, read once: the original (built at the first
// load, in a scene of its own that is never created) keeps every field value parsed, converted and
// resolved, so that a copy only makes objects and components and assigns values. References
// inside the original point at its own parts; a copy's are pointed at the copy's parts.
class PreparedTemplate {
public:
    // Flattens the built original into two lists: objects with parents first, and parts grouped by
    // owner in that same order. The builder's records say which values the file gave; the rest is
    // left out, so a copy keeps for it what a newly made object or component has. Expects a build
    // that succeeded, since it reads the JSON without checking it again.
    PreparedTemplate(std::unique_ptr<Scene> original, const Builder& builder) : original_(std::move(original)) {
        for (const Builder::BuiltObject& b : builder.Built()) {
            Object o;
            o.name = b.object->Name();
            o.parent = b.parent;
            if (b.tag) o.tag = b.object->Tag();
            o.layer = b.layer;
            o.position = b.position;
            o.rotation = b.rotation;
            o.scale = b.scale;
            o.active = b.active;
            index_[b.object] = {static_cast<int>(objects_.size()), -1};
            objects_.push_back(std::move(o));
        }
        for (const Builder::Pending& p : builder.Components()) {
            Part c;
            c.make = p.type->make;
            c.hooks = p.type->hooks;
            c.typeName = p.type->name;
            c.self = p.type->self;
            c.original = p.type->self ? p.type->self(p.component) : p.component;
            Object& owner = objects_[static_cast<std::size_t>(index_.at(&p.component->GetObject()).object)];
            // The position counts the owner's components from 0 as they come, and CopyMap uses it
            // as an index into the copy's Components().
            index_[p.component] = {index_.at(&p.component->GetObject()).object, owner.components++};
            for (const auto& [key, value] : p.json.Members()) {
                if (key == "type") continue;
                const FieldInfo* f = p.type->FindField(key);
                if (!f) {
                    c.enabled = value.GetBool();  // the only other key a component that read may have
                    continue;
                }
                Field field{f->copy, {}};
                // The remap function is kept when the original's value holds a reference. A
                // reference field left empty gets none, so a copy has no remapping to do for it.
                if (f->remap && HoldsReferences(*f, c.original)) field.remap = f->remap;
                c.fields.push_back(std::move(field));
            }
            parts_.push_back(std::move(c));
        }
        // Running sum of the component counts: objects with 2, 0 and 3 components start at 0, 2
        // and 2.
        std::size_t n = 0;
        for (const Object& o : objects_) {
            firstPart_.push_back(n);
            n += static_cast<std::size_t>(o.components);
        }
    }

    // Follows the two passes of a load: first the objects with their components, then the field
    // values. References can be remapped in the second step because the whole copy exists by then,
    // including parts that come later in the template. Returns the first object, which is the
    // root.
    SceneObject* Build(Scene& scene) const {
        std::vector<SceneObject*> made;
        made.reserve(objects_.size());
        for (const Object& o : objects_) {
            // Parents come before children in objects_, so made[parent] is already filled.
            SceneObject* m = scene.CreateObject(o.name, o.parent >= 0 ? &made[static_cast<std::size_t>(o.parent)]->GetTransform() : nullptr);
            made.push_back(m);
            if (o.tag) m->SetTag(*o.tag);
            if (o.layer) m->SetLayer(*o.layer);
            Transform& t = m->GetTransform();
            if (o.position) t.SetLocalPosition(*o.position);
            if (o.rotation) t.SetLocalRotation(*o.rotation);
            if (o.scale) t.SetLocalScale(*o.scale);
            if (o.active) m->SetActive(*o.active);
            // Components are made object by object, before the object's children, as a load does.
            const std::size_t first = firstPart_[made.size() - 1];
            for (int i = 0; i < o.components; ++i) {
                const Part& c = parts_[first + static_cast<std::size_t>(i)];
                m->AttachComponent(c.make(), c.hooks, c.typeName, /*createNow=*/false);
            }
        }
        const CopyMap map(*this, made);
        std::size_t part = 0;
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            const auto& components = made[i]->Components();
            for (int k = 0; k < objects_[i].components; ++k, ++part) {
                const Part& c = parts_[part];
                Component* copy = components[static_cast<std::size_t>(k)].get();
                void* self = c.self ? c.self(copy) : copy;
                for (const Field& f : c.fields) {
                    // Where the value holds a reference, the copied one still points into the
                    // original; remap then turns it to the matching part of this copy. The order
                    // matters, because a later copy would overwrite the remapped value.
                    f.copy(self, c.original);
                    if (f.remap) f.remap(self, map);
                }
                if (c.enabled) copy->SetEnabled(*c.enabled);
            }
        }
        return made.empty() ? nullptr : made.front();
    }

private:
    struct Slot {
        int object;
        int component;  // -1: the object itself
    };
    struct Object {
        std::string name;
        int parent = -1;
        std::optional<std::string> tag;
        std::optional<int> layer;
        std::optional<Vector3> position;
        std::optional<Quaternion> rotation;
        std::optional<Vector3> scale;
        std::optional<bool> active;
        int components = 0;
    };
    struct Field {
        std::function<void(void*, const void*)> copy;
        std::function<void(void*, const RefMap&)> remap;  // empty: the value holds no reference
    };
    struct Part {
        std::function<std::unique_ptr<Component>()> make;
        std::uint32_t hooks = 0;
        std::string typeName;
        void* (*self)(Component*) = nullptr;
        const void* original = nullptr;  // the original component, as its field functions take it
        std::vector<Field> fields;       // in the order the file gives them
        std::optional<bool> enabled;
    };
    // Counts the references a field of the original holds (they all point into the original), so
    // that copies of fields without any skip the remapping.
    class Probe final : public RefMap {
    public:
        mutable int found = 0;
        // Hands back the object it was given, so running remap on the original writes back what
        // was there, and the count is the one result of the probe.
        SceneObject* MapObject(const SceneObject& o) const override { return ++found, const_cast<SceneObject*>(&o); }
        Component* MapComponent(const Component& c) const override { return ++found, const_cast<Component*>(&c); }
    };
    static bool HoldsReferences(const FieldInfo& f, const void* original) {
        Probe probe;
        f.remap(const_cast<void*>(original), probe);
        return probe.found > 0;
    }
    // Translates a part of the original to the part at the same place in one copy, by way of
    // index_. A part that index_ does not hold gives null. It keeps references to the template and
    // to the list of made objects, so it must not outlive the Build call that made it.
    class CopyMap final : public RefMap {
    public:
        CopyMap(const PreparedTemplate& t, const std::vector<SceneObject*>& made) : t_(t), made_(made) {}
        SceneObject* MapObject(const SceneObject& o) const override {
            auto it = t_.index_.find(&o);
            return it == t_.index_.end() ? nullptr : made_[static_cast<std::size_t>(it->second.object)];
        }
        Component* MapComponent(const Component& c) const override {
            auto it = t_.index_.find(&c);
            if (it == t_.index_.end()) return nullptr;
            return made_[static_cast<std::size_t>(it->second.object)]
                ->Components()[static_cast<std::size_t>(it->second.component)]
                .get();
        }

    private:
        const PreparedTemplate& t_;
        const std::vector<SceneObject*>& made_;
    };
    // Owns the objects that Part::original and the keys of index_ point at, so it has to stay
    // alive while copies are made.
    std::unique_ptr<Scene> original_;
    std::vector<Object> objects_;
    std::vector<Part> parts_;
    std::vector<std::size_t> firstPart_;  // where each object's components start in parts_
    // The original's objects and components (by address) to their place in the description.
    std::unordered_map<const void*, Slot> index_;
};

// A template asset that keeps its parsed JSON and, after a successful Check, the prepared
// original. Build copies from the original when there is one and otherwise reads the JSON again,
// which covers a template whose own check is still running and one that has been through Forget.
class JsonTemplate final : public TemplateAsset {
public:
    JsonTemplate(std::string name, std::string file, JsonDocument root)
        : file_(std::move(file)), root_(std::move(root)) {
        name_ = std::move(name);
    }
    const std::string& File() const { return file_; }

    // Into a loading scene; the error is left in ctx.
    SceneObject* BuildInto(Scene& scene, FileContext& ctx, bool discardOnError) const {
        Builder builder(ctx, scene);
        return BuildWith(builder, ctx, discardOnError);
    }

    // The first load's check: a build into a scene of its own that is never created. It becomes
    // the original copies are made from.
    std::string Check() {
        auto scene = std::make_unique<Scene>("template " + name_);
        scene->BeginLoad();  // never finished: nothing of the check runs
        FileContext ctx(file_);
        Builder builder(ctx, *scene);
        BuildWith(builder, ctx, false);
        if (ctx.Failed()) return ctx.Error();
        // Moves the ownership of the scene and not the scene itself, so the objects the builder
        // refers to keep their addresses while the description is made.
        prepared_ = std::make_unique<PreparedTemplate>(std::move(scene), builder);
        return {};
    }
    // Drops the original (it may hold templates, this one among them); copies are then read
    // from the JSON again.
    void Forget() { prepared_.reset(); }

    // A copy read from the JSON as a load reads it, whether or not an original is kept: the
    // reference a copy from the original is measured against.
    SceneObject* BuildFromJson(Scene& scene) const {
        FileContext ctx(file_);
        SceneObject* root = BuildInto(scene, ctx, true);
        // Validated at first load, so this is a registry changed since; the copy is dropped.
        if (!root) Log::Error("cannot copy template '" + name_ + "': " + ctx.Error());
        return root;
    }

    SceneObject* Build(Scene& scene) const override {
        if (prepared_) return prepared_->Build(scene);
        return BuildFromJson(scene);
    }
    bool Prepared() const { return prepared_ != nullptr; }

private:
    // Runs the second pass when the first left no error. The final test covers both passes, since
    // ReadFields reports through the context as well as by its result. With discardOnError the
    // partial objects are removed from a scene that goes on living.
    SceneObject* BuildWith(Builder& builder, FileContext& ctx, bool discardOnError) const {
        SceneObject* root = builder.BuildObject(root_.Root(), nullptr);
        if (!ctx.Failed()) builder.ReadFields();
        if (!ctx.Failed()) return root;
        if (discardOnError) builder.Discard();
        return nullptr;
    }

    std::string file_;
    JsonDocument root_;
    std::unique_ptr<PreparedTemplate> prepared_;
};

enum class TemplateFailure { None, BadName, Missing, Bad };

// Success is `failure` None with an asset. BadName comes without text, so that the callers can
// word it for their own place; `file` is set when the template file could not be read.
struct TemplateLookup {
    Template asset;
    TemplateFailure failure = TemplateFailure::None;
    std::string file;
    std::string error;
};

// Per process, by file path. A template enters the cache before it is validated, so templates that
// refer to themselves or to each other resolve to the entry instead of loading forever. Entries
// added while an outermost load is under way stand or fall together: if that load fails, a
// template validated only against a broken partner must not stay cached as good.
struct TemplateCache {
    std::unordered_map<std::string, std::shared_ptr<JsonTemplate>> entries;
    // Files entered since the outermost Get began. `depth` counts the Check calls under way, so 0
    // means that no template load is running.
    std::vector<std::string> batch;
    int depth = 0;

    // Never destroyed: the originals it keeps are scenes, which must not be torn down after the
    // engine's other statics have gone at exit.
    static TemplateCache& Instance() {
        static TemplateCache* cache = new TemplateCache;
        return *cache;
    }
    // Forget comes first because an original may hold its own template, or a partner that holds it
    // back; such a ring of shared pointers would keep itself alive after the cache let go. A file
    // not in the cache is ignored, as when the batch loop reaches one already erased.
    void Erase(const std::string& file) {
        auto it = entries.find(file);
        if (it == entries.end()) return;
        it->second->Forget();
        entries.erase(it);
    }
    void Clear() {
        for (auto& [file, asset] : entries) asset->Forget();
        entries.clear();
    }

    // Returns the cached template, or reads, parses, checks and caches it. Check may come back
    // here for the templates that this one names, so the function is re-entrant, with `depth` and
    // `batch` shared between the nested calls. A failure to read or parse adds no entry, so a
    // later call tries the file again.
    TemplateLookup Get(std::string_view name) {
        TemplateLookup r;
        if (!Assets::IsPlainName(name)) {
            r.failure = TemplateFailure::BadName;
            return r;
        }
        std::string file = Assets::Path("templates", name, ".json");
        if (auto it = entries.find(file); it != entries.end()) {
            r.asset = it->second;
            return r;
        }
        std::string text;
        ReadStatus status = ReadFile(file, text);
        if (status != ReadStatus::Ok) {
            r.failure =
                status == ReadStatus::Missing ? TemplateFailure::Missing : TemplateFailure::Bad;
            r.file = file;
            r.error = file + (status == ReadStatus::Missing ? ": no such template file"
                                                            : ": cannot read the file");
            return r;
        }
        JsonDocument root;
        std::string why;
        if (!JsonDocument::Parse(text, root, &why)) {
            r.failure = TemplateFailure::Bad;
            r.error = SyntaxError(file, why);
            return r;
        }
        auto asset = std::make_shared<JsonTemplate>(std::string(name), file, std::move(root));
        // Has to come before Check: a template that names itself finds this entry there, where
        // without it Get would call itself with no end.
        entries[file] = asset;
        batch.push_back(file);
        ++depth;
        std::string error = asset->Check();
        --depth;
        if (!error.empty()) Erase(file);
        // The outermost call settles the batch. Say A names B and B names A: B passes its check at
        // depth 2 against the unfinished A, then A fails on a later field. Erasing A alone would
        // leave B cached and tied to the broken A, so both go.
        if (depth == 0) {
            if (!error.empty())
                for (const std::string& f : batch) Erase(f);
            batch.clear();
        }
        if (!error.empty()) {
            r.failure = TemplateFailure::Bad;
            r.error = std::move(error);
            return r;
        }
        r.asset = std::move(asset);
        return r;
    }
};

// Turns a failed lookup into an error of the file being read. A bad name or a missing file is the
// fault of this value, so FailText gives its path. A template that is itself broken keeps its own
// message, followed by where it was used, so nested templates add one such note per level.
Template FileContext::LoadTemplate(const std::string& name) {
    TemplateLookup r = TemplateCache::Instance().Get(name);
    switch (r.failure) {
        case TemplateFailure::None:
            return r.asset;
        case TemplateFailure::BadName:
            FailText(
                "a plain template name (a file of templates/ without .json; no path or \"..\")",
                Quoted(name));
            break;
        case TemplateFailure::Missing:
            FailText("the name of a template file", Quoted(name) + " (there is no " + r.file + ")");
            break;
        case TemplateFailure::Bad:
            SetError(r.error + " (template " + Quoted(name) + ", used at " + file_ + ": " +
                     PathText() + ")");
            break;
    }
    return nullptr;
}

// Builds a scene from the parsed root, which may hold the key "objects" and no other. A refusal
// returns a null scene with the first error, and FinishLoad is not called before both passes have
// succeeded.
LoadResult BuildScene(const JsonValue& root, std::string sceneName, const std::string& file,
                      LoadStage stage) {
    FileContext ctx(file);
    if (!root.IsObject()) {
        ctx.Fail("a scene {\"objects\": [...]}", root);
        return {nullptr, ctx.Error()};
    }
    for (const auto& [key, value] : root.Members())
        if (key != "objects") {
            PathScope scope(ctx, key);
            ctx.FailText("the key \"objects\" only", "unknown key " + Quoted(key));
            return {nullptr, ctx.Error()};
        }
    JsonValue objects = root.Find("objects");
    if (!objects.IsArray()) {
        PathScope scope(ctx, "objects");
        if (objects.Exists())
            ctx.Fail("a list of objects", objects);
        else
            ctx.FailText("a list of objects", "nothing");
        return {nullptr, ctx.Error()};
    }
    auto scene = std::make_unique<Scene>(std::move(sceneName));
    scene->BeginLoad();
    {
        Builder builder(ctx, *scene);
        {
            PathScope scope(ctx, "objects");
            // Tests for failure on each round because BuildObject's result is not used here; an
            // empty list gives an empty scene.
            for (std::size_t i = 0; i < objects.Size() && !ctx.Failed(); ++i) {
                PathScope item(ctx, i);
                builder.BuildObject(objects[i], nullptr);
            }
        }
        if (!ctx.Failed()) builder.ReadFields();
    }
    // Refused: the scene goes without a single OnCreate having run.
    if (ctx.Failed()) return {nullptr, ctx.Error()};
    // For another stage the scene is returned still loading, with FinishLoad not yet called.
    if (stage == LoadStage::Created) scene->FinishLoad();
    return {std::move(scene), {}};
}

}  // namespace

LoadResult SceneLoader::LoadText(std::string_view json, std::string sceneName, std::string file,
                                 LoadStage stage) {
    JsonDocument root;
    std::string why;
    if (!JsonDocument::Parse(json, root, &why)) return {nullptr, SyntaxError(file, why)};
    return BuildScene(root.Root(), std::move(sceneName), file, stage);
}

// Checks the name before a path is made from it, then leaves parsing and building to LoadText, so
// errors in a file and in given text have the same form.
LoadResult SceneLoader::Load(std::string_view name, LoadStage stage) {
    if (!Assets::IsPlainName(name))
        return {nullptr, "scene " + Quoted(name) + ": not a scene name (a file of " +
                             Assets::Root() + "/scenes/ without .json; no path or \"..\")"};
    std::string file = Assets::Path("scenes", name, ".json");
    std::string text;
    switch (ReadFile(file, text)) {
        case ReadStatus::Ok:
            break;
        case ReadStatus::Missing:
            return {nullptr, file + ": no such scene file"};
        case ReadStatus::Bad:
            return {nullptr, file + ": cannot read the file"};
    }
    return LoadText(text, std::string(name), file, stage);
}

// Words the bad-name error here because Get gives no text for it. In the other cases the lookup's
// asset and error pass through, one of them empty.
TemplateResult SceneLoader::LoadTemplate(std::string_view name) {
    TemplateLookup r = TemplateCache::Instance().Get(name);
    if (r.failure == TemplateFailure::BadName)
        return {nullptr, "template " + Quoted(name) + ": not a template name (a file of " +
                             Assets::Root() + "/templates/ without .json; no path or \"..\")"};
    return {std::move(r.asset), std::move(r.error)};
}

SceneObject* SceneLoader::BuildTemplateFromJson(const Template& t, Scene& scene) {
    const auto* json = dynamic_cast<const JsonTemplate*>(t.get());
    return json ? json->BuildFromJson(scene) : nullptr;
}

// False while the template's own Check is running, after Forget, and for a null template or one of
// another kind.
bool SceneLoader::TemplateHasOriginal(const Template& t) {
    const auto* json = dynamic_cast<const JsonTemplate*>(t.get());
    return json && json->Prepared();
}

namespace {

// Pairs the parts of two trees walked side by side.
class PairMap final : public RefMap {
public:
    std::unordered_map<const void*, void*> pairs;
    SceneObject* MapObject(const SceneObject& o) const override {
        auto it = pairs.find(&o);
        return it == pairs.end() ? nullptr : static_cast<SceneObject*>(it->second);
    }
    Component* MapComponent(const Component& c) const override {
        auto it = pairs.find(&c);
        return it == pairs.end() ? nullptr : static_cast<Component*>(it->second);
    }
};

// Records partners by position and checks that both trees have the same shape. It covers the whole
// tree before Compare starts, because a field may refer to a part that comes later, whose partner
// has to be known by then. On a difference it fills `why` and leaves the map partly filled.
bool PairUp(const SceneObject& a, const SceneObject& b, PairMap& map, const std::string& path, std::string& why) {
    map.pairs[&a] = const_cast<SceneObject*>(&b);
    if (a.Components().size() != b.Components().size()) {
        why = path + ": " + std::to_string(a.Components().size()) + " components against " +
              std::to_string(b.Components().size());
        return false;
    }
    for (std::size_t i = 0; i < a.Components().size(); ++i)
        map.pairs[a.Components()[i].get()] = b.Components()[i].get();
    const auto& ca = a.GetTransform().Children();
    const auto& cb = b.GetTransform().Children();
    if (ca.size() != cb.size()) {
        why = path + ": " + std::to_string(ca.size()) + " children against " + std::to_string(cb.size());
        return false;
    }
    for (std::size_t i = 0; i < ca.size(); ++i)
        if (!PairUp(ca[i]->GetObject(), cb[i]->GetObject(), map, path + "/" + ca[i]->GetObject().Name(), why))
            return false;
    return true;
}


// Needs a successful PairUp: it indexes b's components and children by a's counts without checking
// them. Stops at the first difference and words it with the path in a.
bool Compare(const SceneObject& a, const SceneObject& b, const PairMap& map, const std::string& path,
             std::string& why) {
    const Transform& ta = a.GetTransform();
    const Transform& tb = b.GetTransform();
    if (a.Name() != b.Name()) return why = path + ": named " + b.Name(), false;
    if (a.Tag() != b.Tag()) return why = path + ": tag " + a.Tag() + " against " + b.Tag(), false;
    if (a.Layer() != b.Layer()) return why = path + ": another layer", false;
    if (a.ActiveSelf() != b.ActiveSelf()) return why = path + ": another active flag", false;
    if (!SameBits(ta.LocalPosition(), tb.LocalPosition()) || !SameBits(ta.LocalRotation(), tb.LocalRotation()) ||
        !SameBits(ta.LocalScale(), tb.LocalScale()))
        return why = path + ": another local placement", false;
    const Registry& registry = Registry::Instance();
    for (std::size_t i = 0; i < a.Components().size(); ++i) {
        const Component& x = *a.Components()[i];
        const Component& y = *b.Components()[i];
        const std::string at = path + " component " + std::to_string(i) + " (" + x.TypeName() + ")";
        // The C++ type is compared along with the registered name, since below both components are
        // read through the field functions of one ComponentType.
        if (typeid(x) != typeid(y) || x.TypeName() != y.TypeName()) return why = at + ": another type", false;
        if (x.Enabled() != y.Enabled()) return why = at + ": another enabled flag", false;
        const ComponentType* type = registry.FindComponent(x.TypeName());
        // A type without a registry entry has no field list, so its comparison ends with the type
        // and the enabled flag.
        if (!type) continue;
        auto* cx = const_cast<Component*>(&x);
        auto* cy = const_cast<Component*>(&y);
        const void* sx = type->self ? type->self(cx) : cx;
        const void* sy = type->self ? type->self(cy) : cy;
        // Goes over the type's whole field list and not just the fields a file gave, so a value
        // left at its default is compared too. The map goes along because references in the two
        // trees point at different addresses even when they match.
        for (const FieldInfo& f : type->fields)
            if (!f.same(sx, sy, map)) return why = at + ": field " + f.name + " differs", false;
    }
    const auto& ca = ta.Children();
    const auto& cb = tb.Children();
    for (std::size_t i = 0; i < ca.size(); ++i)
        if (!Compare(ca[i]->GetObject(), cb[i]->GetObject(), map, path + "/" + ca[i]->GetObject().Name(), why))
            return false;
    return true;
}

}  // namespace

// Compare runs only if PairUp has found the same shape. `why` may be null; when the trees match it
// receives an empty string.
bool SceneLoader::SameObjects(const SceneObject& a, const SceneObject& b, std::string* why) {
    PairMap map;
    std::string difference;
    const bool same = PairUp(a, b, map, a.Name(), difference) && Compare(a, b, map, a.Name(), difference);
    if (why) *why = difference;
    return same;
}

// Does nothing while a template load is under way: that Get still counts on its entry, and its
// batch names the entries to settle at the end.
void SceneLoader::ClearTemplateCache() {
    TemplateCache& cache = TemplateCache::Instance();
    if (cache.depth == 0) cache.Clear();
}

}  // namespace engine
