#pragma once

// Component and record types the data tests load from JSON, and a log of the hooks they ran.

#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/data/Registry.h"

namespace test_types {

using namespace engine;

// Every hook call of Lifecycle components, as "tag.hook".
inline std::vector<std::string> gEvents;
inline int gAlive = 0;  // Lifecycle instances constructed and not yet destroyed

enum class Mode { Idle, Run, Fly };

struct Stats {
    int hp = 0;
    float speed = 0;
    std::vector<int> marks;
};

struct Loadout {
    std::string label;
    Stats stats;
    std::vector<Stats> spares;
};

struct Target : Component {
    int hits = 0;
    void Hit() { ++hits; }
};

// One field of every kind scene data knows.
struct Kinds : Component {
    int count = 0;
    unsigned mask = 0;
    float speed = 0;
    double precise = 0;
    bool flag = false;
    std::string label;
    Vector2 v2;
    Vector3 v3;
    Quaternion rotation;
    Color color;
    Mode mode = Mode::Idle;
    Stats stats;
    Loadout loadout;
    std::vector<float> numbers;
    std::vector<std::string> words;
    std::vector<Stats> statsList;
    std::vector<Ref<SceneObject>> objects;
    Ref<SceneObject> object;
    Ref<Transform> transform;
    Ref<Target> target;
    Template tmpl;
    MethodBinding onClick;
    int capacity = 0;    // bounded 0..1000
    float share = 0.5f;  // bounded 0..1
};

// References inside records and lists of records, and an event of bindings.
struct Link {
    std::string label;
    Ref<SceneObject> to;
    std::vector<Ref<Target>> targets;
};
struct Linked : Component {
    Link link;
    std::vector<Link> links;
    MethodEvent onHit;
};

struct Lifecycle : Component {
    std::string tag;
    Ref<SceneObject> other;
    // What OnCreate saw of `other`: fields are all read before the first OnCreate.
    bool otherSetAtCreate = false;
    Lifecycle() { ++gAlive; }
    ~Lifecycle() override { --gAlive; }
    void OnCreate() override {
        otherSetAtCreate = other.IsSet();
        gEvents.push_back(tag + ".create");
    }
    void OnStart() override { gEvents.push_back(tag + ".start"); }
    void OnFrame() override { gEvents.push_back(tag + ".frame"); }
    void OnDestroy() override { gEvents.push_back(tag + ".destroy"); }
};

// Holds a template and points at parts of its own object tree (for copies of templates).
struct Holder : Component {
    Template tmpl;
    Ref<Transform> part;
    Ref<SceneObject> self;
};

// Lists the data must give with at least one entry.
struct Roll {
    std::vector<int> faces;
};
struct Picker : Component {
    std::vector<int> choices;
    Roll roll;
};

// References the data must give, and not as null.
struct Needy : Component {
    Template tmpl;
    Ref<SceneObject> at;
};

// Component is not the first base: field reads must still land on the right bytes.
struct Padding {
    virtual ~Padding() = default;
    double pad[3] = {1, 2, 3};
};
struct Multi : Padding, Component {
    float value = 0;
    std::string name;
};

inline void RegisterTestTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    Registry& r = Registry::Instance();
    r.Enum<Mode>("Mode", {{"Idle", Mode::Idle}, {"Run", Mode::Run}, {"Fly", Mode::Fly}});
    r.Record<Stats>("Stats")
        .Field("hp", &Stats::hp)
        .Field("speed", &Stats::speed)
        .Field("marks", &Stats::marks);
    r.Record<Loadout>("Loadout")
        .Field("label", &Loadout::label)
        .Field("stats", &Loadout::stats)
        .Field("spares", &Loadout::spares);
    r.Component<Target>("Target").Field("hits", &Target::hits).Method("Hit", &Target::Hit);
    r.Component<Kinds>("Kinds")
        .Field("count", &Kinds::count)
        .Field("mask", &Kinds::mask)
        .Field("speed", &Kinds::speed)
        .Field("precise", &Kinds::precise)
        .Field("flag", &Kinds::flag)
        .Field("label", &Kinds::label)
        .Field("v2", &Kinds::v2)
        .Field("v3", &Kinds::v3)
        .Field("rotation", &Kinds::rotation)
        .Field("color", &Kinds::color)
        .Field("mode", &Kinds::mode)
        .Field("stats", &Kinds::stats)
        .Field("loadout", &Kinds::loadout)
        .Field("numbers", &Kinds::numbers)
        .Field("words", &Kinds::words)
        .Field("statsList", &Kinds::statsList)
        .Field("objects", &Kinds::objects)
        .Field("object", &Kinds::object)
        .Field("transform", &Kinds::transform)
        .Field("target", &Kinds::target)
        .Field("tmpl", &Kinds::tmpl)
        .Field("onClick", &Kinds::onClick)
        .Field("capacity", &Kinds::capacity, {0, 1000})
        .Field("share", &Kinds::share, {0, 1});
    r.Component<Lifecycle>("Lifecycle")
        .Field("tag", &Lifecycle::tag)
        .Field("other", &Lifecycle::other);
    r.Component<Holder>("Holder")
        .Field("tmpl", &Holder::tmpl)
        .Field("part", &Holder::part)
        .Field("self", &Holder::self);
    r.Record<Roll>("Roll").Field("faces", &Roll::faces).NonEmpty();
    r.Component<Picker>("Picker")
        .Field("choices", &Picker::choices)
        .NonEmpty()
        .Field("roll", &Picker::roll);
    r.Component<Needy>("Needy")
        .Field("tmpl", &Needy::tmpl)
        .Required()
        .Field("at", &Needy::at)
        .Required();
    r.Component<Multi>("Multi").Field("value", &Multi::value).Field("name", &Multi::name);
    r.Record<Link>("Link").Field("label", &Link::label).Field("to", &Link::to).Field("targets", &Link::targets);
    r.Component<Linked>("Linked")
        .Field("link", &Linked::link)
        .Field("links", &Linked::links)
        .Field("onHit", &Linked::onHit);
}

}  // namespace test_types
