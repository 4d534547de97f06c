/*
 * Forwards to Animator::Register, which does the work on the given Registry.
 */
#include "engine/anim/AnimModule.h"

#include "engine/anim/Animator.h"

namespace engine {

void RegisterAnim(Registry& r) { Animator::Register(r); }

}  // namespace engine
