/*
 * Steps the app at one fixed frame time until it is done.
 */
#include "engine/app/HeadlessRunner.h"

#include "engine/app/App.h"

namespace engine {

int HeadlessRunner::Run(App& app) {
    while (!app.Done()) app.Frame(frameTime_);
    return 0;
}

}  // namespace engine
