/*
 * Steps particle systems through frames of known length and checks how many particles exist, how
 * old they are and when a system counts as emitting, alive or playing. The fixture creates a
 * system inside a scene load, with its settings made before the load finishes; tests then call
 * Play, Stop, Emit or Clear and advance frames. Two longer tests run the same effect with and
 * without simulated motion and compare ages and lifetimes frame by frame. The motion switch is
 * static, shared by all systems, so those tests put it back when they end. The last tests cover
 * the upper bound on particle counts, from scene text and from code.
 */
#include "engine/render/ParticleSystem.h"

#include <functional>

#include "RenderTestSupport.h"
#include "engine/core/Random.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneLoader.h"
#include "engine/render/RenderModule.h"

using namespace engine;

namespace {

// 1/8 s frames add up exactly, so lifetimes and durations end on known frames.
constexpr float kDt = 0.125f;

class ParticleSystemTest : public rendertest::SceneFixture {
protected:
    // Settings are applied before OnCreate, as a scene file would.
    ParticleSystem* Make(const std::function<void(ParticleSystem&)>& configure,
                         Transform* parent = nullptr, const char* name = "Fx") {
        scene->BeginLoad();
        SceneObject* o = scene->CreateObject(name, parent);
        auto* ps = o->AddComponent<ParticleSystem>();
        // Set before configure runs, so a test that needs another speed can still override it.
        ps->startSpeed = {1, 1};
        configure(*ps);
        scene->FinishLoad();
        return ps;
    }
    // A burst of `count` at the start of a one-shot cycle of `duration`, particles living `life`.
    static std::function<void(ParticleSystem&)> OneShot(int count, float duration, float life) {
        // Captures by value, because the returned function is called after these parameters are
        // gone.
        return [=](ParticleSystem& ps) {
            ps.looping = false;
            ps.duration = duration;
            ps.rateOverTime = 0;
            ps.bursts = {{0.0f, count}};
            ps.startLifetime = {life, life};
        };
    }
};

TEST_F(ParticleSystemTest, OneShotIsAliveWhileEmittingOrHoldingParticles) {
    ParticleSystem* ps = Make(OneShot(10, 1.0f, 0.5f));
    // Finishing the load has already started the system; no frame is needed for it to count as
    // playing.
    EXPECT_TRUE(ps->IsPlaying());
    EXPECT_TRUE(ps->IsAlive());
    Frame(kDt);
    // Particles have age 0 at the end of the frame that emits them, so a lifetime of 0.5 s ends
    // four frames later, on the fifth.
    EXPECT_EQ(ps->ParticleCount(), 10);
    Frames(3, kDt);
    EXPECT_EQ(ps->ParticleCount(), 10);  // age 0.375
    Frame(kDt);
    EXPECT_EQ(ps->ParticleCount(), 0);  // age 0.5: gone
    EXPECT_TRUE(ps->IsEmitting());      // the cycle runs to its duration
    EXPECT_TRUE(ps->IsAlive());
    Frames(2, kDt);
    EXPECT_TRUE(ps->IsAlive());
    // This is the eighth frame, 8 x 0.125 s = 1.0 s. With emission over and no particles left, the
    // system also stops playing by itself.
    Frame(kDt);  // t = 1.0
    EXPECT_FALSE(ps->IsEmitting());
    EXPECT_FALSE(ps->IsAlive());
    EXPECT_FALSE(ps->IsPlaying());
}

TEST_F(ParticleSystemTest, ParticlesOutlivingTheCycleKeepItAlive) {
    ParticleSystem* ps = Make(OneShot(3, 0.25f, 1.0f));
    Frames(2, kDt);  // t = 0.25: the cycle is over, the particles are not
    EXPECT_FALSE(ps->IsEmitting());
    EXPECT_TRUE(ps->IsAlive());
    EXPECT_TRUE(ps->IsPlaying());
    Frames(6, kDt);
    EXPECT_EQ(ps->ParticleCount(), 3);
    // Born on the first frame with age 0, the particles reach age 1.0 on the ninth: 2 + 6 + 1
    // frames.
    Frame(kDt);  // age 1.0
    EXPECT_FALSE(ps->IsAlive());
    EXPECT_FALSE(ps->IsPlaying());
}

TEST_F(ParticleSystemTest, RateEmitsPerSecondAndEmissionOffLetsItDie) {
    ParticleSystem* ps = Make([](ParticleSystem& p) {
        p.rateOverTime = 8;  // one a frame
        p.startLifetime = {1, 1};
    });
    Frames(4, kDt);
    EXPECT_EQ(ps->ParticleCount(), 4);
    Frames(12, kDt);
    EXPECT_EQ(ps->ParticleCount(), 8);  // steady: 8 a second living 1 s
    ps->SetEmissionEnabled(false);
    EXPECT_FALSE(ps->IsEmitting());
    EXPECT_TRUE(ps->IsAlive());
    // The eight particles are one frame apart in age, so one dies on each frame: seven frames
    // leave the youngest, and the eighth takes it.
    Frames(7, kDt);
    EXPECT_EQ(ps->ParticleCount(), 1);
    EXPECT_TRUE(ps->IsAlive());
    Frame(kDt);
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());
    EXPECT_TRUE(ps->IsPlaying());  // still playing: switching emission back on resumes it
    ps->SetEmissionEnabled(true);
    Frame(kDt);
    EXPECT_EQ(ps->ParticleCount(), 1);
}

TEST_F(ParticleSystemTest, FractionalRatesCarryOverFrames) {
    ParticleSystem* ps = Make([](ParticleSystem& p) {
        p.rateOverTime = 3;  // 0.375 a frame
        p.startLifetime = {100, 100};
    });
    // 8 x 0.375 = 3 whole particles. Dropping the fraction at the end of a frame would never emit
    // one.
    Frames(8, kDt);
    EXPECT_EQ(ps->ParticleCount(), 3);
}

TEST_F(ParticleSystemTest, LoopingRepeatsItsBurstsEveryCycle) {
    ParticleSystem* ps = Make([](ParticleSystem& p) {
        p.duration = 0.5f;
        p.rateOverTime = 0;
        p.bursts = {{0.0f, 2}, {0.25f, 3}};
        // Far longer than the test, so nothing dies and the count is the running total of the
        // bursts.
        p.startLifetime = {100, 100};
    });
    Frame(kDt);
    EXPECT_EQ(ps->ParticleCount(), 2);
    // The second burst fires on the frame whose step brings the cycle to 0.25 s, hence 2 + 3 = 5.
    Frame(kDt);
    EXPECT_EQ(ps->ParticleCount(), 5);
    Frames(2, kDt);  // t wraps to 0 at 0.5
    Frame(kDt);
    EXPECT_EQ(ps->ParticleCount(), 7);
    Frame(kDt);
    EXPECT_EQ(ps->ParticleCount(), 10);
}

TEST_F(ParticleSystemTest, StopLetsParticlesPlayOutAndPlayStartsAnew) {
    // The cycle is long enough to be still running at Stop, so it is Stop that ends the playing,
    // not the duration.
    ParticleSystem* ps = Make(OneShot(4, 10.0f, 0.25f));
    Frame(kDt);
    ps->Stop();
    EXPECT_FALSE(ps->IsPlaying());
    EXPECT_TRUE(ps->IsAlive());
    EXPECT_EQ(ps->ParticleCount(), 4);
    Frames(2, kDt);
    EXPECT_FALSE(ps->IsAlive());
    ps->Play();
    Frame(kDt);
    // The burst sits at time 0, so it can fire again only if Play has set the cycle back to its
    // start.
    EXPECT_EQ(ps->ParticleCount(), 4);  // the burst fires again
    ps->Stop(true, /*clear=*/true);
    // Clearing takes effect at once, without a frame in between.
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticleSystemTest, EmitWorksWhenStoppedAndStopsAtTheCap) {
    ParticleSystem* ps = Make([](ParticleSystem& p) {
        p.playOnAwake = false;
        p.maxParticles = 20;
        p.startLifetime = {5, 5};
    });
    EXPECT_FALSE(ps->IsAlive());
    ps->Emit(7);
    EXPECT_EQ(ps->ParticleCount(), 7);
    EXPECT_TRUE(ps->IsAlive());
    // The address is taken with 7 particles in place; for it to stay the same up to 20, room for
    // the cap must already be there.
    const Particle* storage = ps->Particles().data();
    // Of the 100 asked for only 13 fit, and the rest are dropped.
    ps->Emit(100);
    EXPECT_EQ(ps->ParticleCount(), 20);
    // Thirty frames come to 3.75 s, short of the 5 s lifetime, so the loop keeps asking for
    // particles while the list is full.
    for (int i = 0; i < 30; ++i) {
        ps->Emit(5);
        Frame(kDt);
    }
    EXPECT_EQ(ps->Particles().data(), storage);  // never reallocated
}

TEST_F(ParticleSystemTest, ChildSystemsFollowTheParent) {
    // The parent emits nothing itself, so whatever life it reports later comes from its children.
    ParticleSystem* parent = Make([](ParticleSystem& p) {
        p.playOnAwake = false;
        p.emissionEnabled = false;
    });
    auto childConfig = [](ParticleSystem& p) {
        p.playOnAwake = false;
        p.looping = false;
        p.duration = 0.25f;
        p.rateOverTime = 0;
        p.bursts = {{0.0f, 5}};
        p.startLifetime = {0.5f, 0.5f};
    };
    ParticleSystem* child = Make(childConfig, &parent->GetTransform(), "Child");
    ParticleSystem* grandchild = Make(childConfig, &child->GetTransform(), "Grandchild");
    ParticleSystem* inactive = Make(childConfig, &parent->GetTransform(), "Off");
    // Switched off before Play, to show that an inactive child is passed over when the parent
    // starts.
    inactive->GetObject().SetActive(false);

    parent->Play();
    EXPECT_TRUE(child->IsPlaying());
    EXPECT_TRUE(grandchild->IsPlaying());
    EXPECT_FALSE(inactive->IsPlaying());
    Frame(kDt);
    EXPECT_EQ(child->ParticleCount(), 5);
    EXPECT_EQ(grandchild->ParticleCount(), 5);
    // Without children the parent answers for itself alone and has neither particles nor emission;
    // with them, the particles further down count.
    EXPECT_FALSE(parent->IsAlive(false));
    EXPECT_TRUE(parent->IsAlive());
    // The children's bursts are at age 0 now, and four frames bring them to their lifetime of 0.5
    // s, well after the 0.25 s cycle.
    Frames(4, kDt);
    EXPECT_FALSE(parent->IsAlive());

    parent->Play();
    Frame(kDt);
    // Both arguments are needed here: the first carries the stop down to the children, the second
    // removes their particles.
    parent->Stop(true, true);
    EXPECT_FALSE(child->IsPlaying());
    EXPECT_EQ(grandchild->ParticleCount(), 0);
    child->Play(/*withChildren=*/false);
    EXPECT_TRUE(child->IsPlaying());
    EXPECT_FALSE(grandchild->IsPlaying());
}

TEST_F(ParticleSystemTest, GravityIntegratesOnGameTimeAndStopsWithTimeScaleZero) {
    ParticleSystem* ps = Make([](ParticleSystem& p) {
        p.playOnAwake = false;
        p.shape = ParticleShape::Point;
        p.startSpeed = {0, 0};
        p.startLifetime = {10, 10};
        p.gravityModifier = 1;
    });
    // Emitted before the first frame, so both of the following frames move the particle.
    ps->Emit(1);
    Frames(2, kDt);
    // Velocity first, then position: -g dt^2 after one frame, -3 g dt^2 after two.
    EXPECT_NEAR(ps->Particles()[0].position.y, -3.0f * 9.81f * kDt * kDt, 1e-5f);
    Time::SetTimeScale(0);
    // The values are compared exactly afterwards: with time stopped there must be no drift at all,
    // not merely a small one.
    float y = ps->Particles()[0].position.y, age = ps->Particles()[0].age;
    Frames(5, kDt);
    EXPECT_EQ(ps->Particles()[0].position.y, y);
    EXPECT_EQ(ps->Particles()[0].age, age);
}

TEST_F(ParticleSystemTest, ConeEmitsAroundTheObjectsForward) {
    ParticleSystem* ps = Make([](ParticleSystem& p) {
        p.playOnAwake = false;
        p.coneAngle = 20;
        // With no radius the particles start at the object's own position, which lets the position
        // be compared exactly below.
        p.shapeRadius = 0;
        p.startSpeed = {2, 2};
    });
    ps->GetTransform().SetPosition({5, 1, 0});
    ps->GetTransform().SetEulerAngles({0, 90, 0});  // forward is +x
    ps->Emit(200);
    for (const Particle& p : ps->Particles()) {
        // The cone angle is measured from the axis to the side, so 20 allows directions up to 20
        // degrees off +x; the extra 0.01 is for rounding.
        EXPECT_LE(Vector3::Angle(p.velocity, {1, 0, 0}), 20.01f);
        EXPECT_NEAR(p.velocity.Magnitude(), 2.0f, 1e-4f);
        EXPECT_EQ(p.position, Vector3(5, 1, 0));
    }
}

TEST_F(ParticleSystemTest, LocalSpaceParticlesMoveWithTheObject) {
    ParticleSystem* ps = Make([](ParticleSystem& p) {
        p.playOnAwake = false;
        p.simulationSpace = ParticleSpace::Local;
        p.shape = ParticleShape::Point;
        p.startSpeed = {0, 0};
    });
    ps->Emit(1);
    // The object moves only after the emission and no frame runs, so the new position can come
    // only from applying the current transform to the stored local one.
    ps->GetTransform().SetPosition({3, 0, 0});
    EXPECT_EQ(ps->WorldPositionOf(ps->Particles()[0]), Vector3(3, 0, 0));
}

TEST_F(ParticleSystemTest, GravityPullsLocalParticlesDownInTheWorld) {
    ParticleSystem* ps = Make([](ParticleSystem& p) {
        p.playOnAwake = false;
        p.simulationSpace = ParticleSpace::Local;
        p.shape = ParticleShape::Point;
        p.startSpeed = {0, 0};
        p.startLifetime = {10, 10};
        p.gravityModifier = 1;
    });
    // World down is now the object's -x. Gravity applied along the object's own -y would push the
    // particle sideways along world +x, which the check on x rules out.
    ps->GetTransform().SetEulerAngles({0, 0, 90});  // the object's +x points up
    ps->Emit(1);
    Frames(3, kDt);
    Vector3 w = ps->WorldPositionOf(ps->Particles()[0]);
    // Three frames give (1 + 2 + 3) g dt^2, a fall of about 0.92, so the limit leaves ample room.
    EXPECT_LT(w.y, -0.1f);
    EXPECT_NEAR(w.x, 0.0f, 1e-4f);
}

TEST_F(ParticleSystemTest, SizeAndColourFollowTheirCurves) {
    ParticleSystem* ps = Make([](ParticleSystem& p) {
        p.playOnAwake = false;
        p.startColor = {1, 0.5f, 0, 1};
        p.sizeOverLife = {0, 1, 0};
        p.colorOverLife = {Color::White(), Color::Clear()};
    });
    struct Case {
        float t, size, alpha;
    };
    // The curve's keys are spread evenly over the life: at 0.25 the size is halfway from 0 to 1,
    // so a start size of 2 gives 1. The colour runs from white to clear, so alpha is 0.75 there.
    const Case cases[] = {
        {0, 0, 1}, {0.25f, 0.5f, 0.75f}, {0.5f, 1, 0.5f}, {0.75f, 0.5f, 0.25f}, {1, 0, 0}};
    for (const Case& c : cases) {
        // A particle made by hand is enough, since size and colour are worked out from its fields
        // and the system's curves.
        Particle p;
        p.size = 2;
        p.lifetime = 4;
        p.age = c.t * 4;
        EXPECT_NEAR(ps->SizeOf(p), 2 * c.size, 1e-5f) << c.t;
        Color col = ps->ColorOf(p);
        EXPECT_NEAR(col.a, c.alpha, 1e-5f) << c.t;
        // Green fades along with alpha because the clear end of the curve is zero in its colour
        // channels too: 0.5 x 0.75 = 0.375 at a quarter of the life.
        EXPECT_NEAR(col.g, 0.5f * c.alpha, 1e-5f) << c.t;
    }
}

TEST_F(ParticleSystemTest, StopActionsRunWhenTheSystemDies) {
    ParticleSystem* destroyed = Make([](ParticleSystem& p) {
        // OneShot returns a function, which is called here on the same system before the stop
        // action is added.
        OneShot(2, 0.25f, 0.25f)(p);
        p.stopAction = ParticleStopAction::Destroy;
    });
    ParticleSystem* disabled = Make(
        [](ParticleSystem& p) {
            OneShot(2, 0.25f, 0.25f)(p);
            p.stopAction = ParticleStopAction::Disable;
        },
        nullptr, "Fx2");
    // The reference reports that its object is gone, where a plain pointer would be left dangling
    // after the destruction.
    Ref<SceneObject> gone(&destroyed->GetObject());
    SceneObject& off = disabled->GetObject();
    Frame(kDt);
    EXPECT_TRUE(gone.IsSet());
    // By the third frame the cycle has passed 0.25 s and the particles have reached age 0.25, so
    // both conditions for the end are met.
    Frames(2, kDt);
    EXPECT_FALSE(gone.IsSet());
    EXPECT_FALSE(off.ActiveSelf());
}

TEST_F(ParticleSystemTest, OwnRandomnessLeavesTheGameSequenceAlone) {
    Random::SetSeed(5);
    const std::uint32_t expected = Random::Next();
    // Seeding again rewinds the shared sequence, so the next draw must be the expected number
    // unless a system has taken one in between.
    Random::SetSeed(5);
    auto seeded = [](ParticleSystem& p) {
        p.playOnAwake = false;
        p.randomSeed = 7;
        p.shape = ParticleShape::Sphere;
        p.startSpeed = {1, 3};
    };
    ParticleSystem* a = Make(seeded);
    ParticleSystem* b = Make(seeded, nullptr, "Fx2");
    a->Emit(50);
    b->Emit(50);
    EXPECT_EQ(Random::Next(), expected);
    for (int i = 0; i < 50; ++i) {
        // Two systems with the same seed must draw the same numbers in the same order, so the
        // results are equal exactly, not just close.
        EXPECT_EQ(a->Particles()[i].velocity, b->Particles()[i].velocity);
        EXPECT_EQ(a->Particles()[i].position, b->Particles()[i].position);
    }
}

// Without motion a system must take the course a moving one takes: the same particles, born on
// the same frames with the same lifetimes (its random sequence steps past the draws of the motion
// it skips), dying on the same frames, and the same stop action on the same frame. (Without
// motion they are listed in the order of birth, so each frame's are compared sorted.)
TEST_F(ParticleSystemTest, WithoutMotionParticlesLiveAndDieAsWithMotion) {
    // A destructor puts the switch back even when a failed ASSERT leaves the test early; otherwise
    // later tests would run without motion.
    struct Restore {
        ~Restore() { ParticleSystem::SetMotionSimulated(true); }
    } restore;
    struct Case {
        const char* name;
        ParticleShape shape;
    };
    const Case cases[] = {{"cone", ParticleShape::Cone},
                          {"sphere", ParticleShape::Sphere},
                          {"hemisphere", ParticleShape::Hemisphere},
                          {"point", ParticleShape::Point}};
    struct Course {
        std::vector<std::vector<std::pair<float, float>>> frames;  // age and lifetime of each particle
        // Stays -1 if the object outlives the whole run.
        int goneAt = -1;
    };
    auto run = [&](ParticleShape shape, bool motion) {
        ParticleSystem::SetMotionSimulated(motion);
        ParticleSystem* ps = Make([shape](ParticleSystem& p) {
            p.shape = shape;
            p.randomSeed = 99;
            p.looping = false;
            p.duration = 0.5f;
            // About 0.62 particles a frame at 60 frames a second, so the carried fraction is part
            // of what the two runs must share.
            p.rateOverTime = 37;
            p.bursts = {{0.0f, 5}, {0.25f, 3}};
            p.startLifetime = {0.05f, 0.9f};
            p.startSpeed = {1, 4};
            p.startSize = {0.1f, 0.3f};
            p.stopAction = ParticleStopAction::Destroy;
        });
        Ref<SceneObject> object(&ps->GetObject());
        Course c;
        // The longest course is the 0.5 s cycle plus a 0.9 s lifetime, about 84 frames, so 120
        // leave room for the stop action.
        for (int f = 0; f < 120 && c.goneAt < 0; ++f) {
            Frame(1.0f / 60.0f);
            // Checked before the system is read, because the stop action destroys the object and
            // the system pointer dies with it.
            if (!object) {
                c.goneAt = f;
                break;
            }
            std::vector<std::pair<float, float>> now;
            for (const Particle& p : ps->Particles()) now.emplace_back(p.age, p.lifetime);
            EXPECT_EQ(now.size(), static_cast<std::size_t>(ps->ParticleCount()));
            std::sort(now.begin(), now.end());
            c.frames.push_back(std::move(now));
        }
        return c;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Course moving = run(k.shape, true);
        const Course still = run(k.shape, false);
        // The cycle alone takes 30 frames, so this demands that particles outlived it, and it also
        // rejects the -1 of a run that never ended.
        ASSERT_GT(moving.goneAt, 30);
        EXPECT_EQ(still.goneAt, moving.goneAt);
        ASSERT_EQ(still.frames.size(), moving.frames.size());
        for (std::size_t f = 0; f < moving.frames.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            // Ages and lifetimes must match to the bit; a tolerance would hide a different way of
            // adding up the steps.
            EXPECT_EQ(still.frames[f], moving.frames[f]);
        }
    }
}

// A system without motion ages its particles by counting frames while the step stays the same:
// a changed step, a pause, particles emitted between frames, a clear, motion switched on and an
// empty system counting again must all leave it where aging one by one leaves it, to the bit.
TEST_F(ParticleSystemTest, CountingFramesWithoutMotionKeepsTheAgesOfAgingOneByOne) {
    struct Restore {
        ~Restore() { ParticleSystem::SetMotionSimulated(true); }
    } restore;
    struct Event {
        int frame;
        enum { Step, Emit, Clear, Motion } what;
        // For Step this is the new frame length in seconds, for Emit the number of particles;
        // Clear does not read it.
        float value;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
    };
    const float s60 = 1.0f / 60.0f;
    const Case cases[] = {
        {"one step", {}},
        {"a step changed and back, then emptied",
         {{20, Event::Step, 1.0f / 30.0f}, {30, Event::Step, s60}, {35, Event::Clear, 0}}},
        {"a pause", {{15, Event::Step, 0.0f}, {25, Event::Step, s60}}},
        {"emitted between frames", {{3, Event::Emit, 7}, {40, Event::Emit, 4}}},
        {"cleared, then counting again", {{12, Event::Clear, 0}, {50, Event::Emit, 3}}},
        {"a step too small to count", {{10, Event::Step, 1e-6f}, {14, Event::Step, s60}}},
    };
    // Plays one list of events against a new system and returns the sorted ages and lifetimes
    // after each frame. The seed and settings are the same for both motion modes, so only the way
    // of aging differs.
    auto run = [&](const Case& c, bool motion) {
        ParticleSystem::SetMotionSimulated(motion);
        ParticleSystem* ps = Make([](ParticleSystem& p) {
            p.randomSeed = 5;
            p.rateOverTime = 45;
            p.bursts = {{0.1f, 6}};
            p.startLifetime = {0.05f, 0.7f};
        });
        std::vector<std::vector<std::pair<float, float>>> frames;
        float step = s60;
        for (int f = 0; f < 90; ++f) {
            // Events come before the frame is run: a new step already applies to this frame, and
            // emitted or cleared particles are in place when it ages them.
            for (const Event& e : c.events) {
                if (e.frame != f) continue;
                if (e.what == Event::Step) step = e.value;
                if (e.what == Event::Emit) ps->Emit(static_cast<int>(e.value));
                if (e.what == Event::Clear) ps->Clear();
            }
            Frame(step);
            std::vector<std::pair<float, float>> now;
            for (const Particle& p : ps->Particles()) now.emplace_back(p.age, p.lifetime);
            EXPECT_EQ(now.size(), static_cast<std::size_t>(ps->ParticleCount()));
            std::sort(now.begin(), now.end());
            frames.push_back(std::move(now));
        }
        return frames;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto moving = run(c, true);
        const auto still = run(c, false);
        ASSERT_EQ(moving.size(), still.size());
        // Sums the particles over the frames, since two runs that were both empty would match
        // without testing anything.
        std::size_t held = 0;
        for (std::size_t f = 0; f < moving.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            EXPECT_EQ(still[f], moving[f]);
            held += moving[f].size();
        }
        // More than 500 over 90 frames means over five particles compared per frame on average.
        EXPECT_GT(held, 500u);
    }

    // Motion switched on in the middle of a count: the particles go on from the ages they had.
    ParticleSystem::SetMotionSimulated(false);
    ParticleSystem* ps = Make([](ParticleSystem& p) {
        p.randomSeed = 5;
        p.rateOverTime = 45;
        p.startLifetime = {0.05f, 0.7f};
    });
    for (int f = 0; f < 20; ++f) Frame(s60);
    std::vector<float> ages;
    for (const Particle& p : ps->Particles()) ages.push_back(p.age);
    // Makes sure there were particles in flight when motion is switched on.
    ASSERT_GT(ages.size(), 5u);
    ParticleSystem::SetMotionSimulated(true);
    Frame(s60);
    // A particle may be past the longest lifetime by one step at most; ages counted twice or lost
    // at the switch would break this bound or leave the particles undead.
    for (const Particle& p : ps->Particles()) EXPECT_LE(p.age, 0.7f + s60);
    EXPECT_GT(ps->ParticleCount(), 0);
}

}  // namespace

TEST_F(ParticleSystemTest, CountsThatWouldReserveGigabytesAreRefusedAtLoad) {
    // 2147483647 particles were once reserved up front: bad_alloc inside the routine that
    // spawned the effect, and a match that never started.
    RegisterRender(Registry::Instance());
    struct Case {
        const char* fields;
        const char* message;  // empty: loads
    };
    // The bound is inclusive and applies to the cap and to burst counts separately: the last case
    // sets both to exactly 100000 and must load.
    const Case cases[] = {
        {R"("maxParticles": 2147483647)",
         "components[0].maxParticles: expected a whole number in 0..100000, found 2147483647"},
        {R"("maxParticles": -1)", "maxParticles: expected a whole number in 0..100000"},
        {R"("bursts": [{"time": 0, "count": 1000000}])",
         "bursts[0].count: expected a whole number in 0..100000, found 1000000"},
        {R"("maxParticles": 100000, "bursts": [{"time": 0, "count": 100000}])", ""},
    };
    for (const Case& c : cases) {
        const std::string json = std::string(R"({"objects": [{"name": "Fx", "components": [)") +
                                 R"({"type": "ParticleSystem", )" + c.fields + "}]}]}";
        LoadResult r = SceneLoader::LoadText(json, "Fx", "fx.json");
        if (*c.message) {
            EXPECT_FALSE(r) << c.fields;
            // Looks for a part of the error only, so a case may leave out the path before the
            // field or the value at the end.
            EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        } else {
            EXPECT_TRUE(r) << r.error;
        }
    }
}

TEST_F(ParticleSystemTest, ACountSetInCodeAboveTheBoundIsCappedWithOneErrorLine) {
    // Must exist before the system is made, because the error is logged while the load finishes.
    LogCapture log;
    ParticleSystem* ps = Make([](ParticleSystem& p) {
        p.playOnAwake = false;
        p.maxParticles = 2147483647;
    });
    // The field itself is rewritten to the bound, so later readers of it see the capped number.
    EXPECT_EQ(ps->maxParticles, ParticleSystem::kMaxParticles);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("maxParticles 2147483647 is above 100000"), std::string::npos)
        << log.Errors()[0];
    // Asks for twice the bound, to show that the capped value also limits what is emitted.
    ps->Emit(200000);
    EXPECT_EQ(ps->ParticleCount(), ParticleSystem::kMaxParticles);
}
