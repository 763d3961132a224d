#pragma once

// makeModel: turns an AppComposition into the root AppModel in one strictly ordered construction
// on the main thread. It builds every service, controller and capability module, connects them
// through closures, builds the CapabilityRegistry and the AppModel, and finally points the hooks
// that lead back to the model at it. Nothing is started here: modules start work only when the
// registry applies a context, which AppModel::start does.
//
// The order is the program's: global shortcuts; menu-bar models; the update reminder; clipboard
// history; screenshot index; dictation history; snippets; timers; recent translations; the text
// paster; the window manager; ScreenGrabs copies, recordings library, history and screenshot
// service; the dictation stack; Quick Search and keyword expansion; agent documents, sharing,
// recording and review; permission flows; the eleven capability modules; the registry; updates;
// shortcut settings; the Spotlight takeover; the app switcher; conflicting applications; sync; the
// AppModel; the back-hooks. Each capability's services are built in their own marked slot when
// that capability exists; until then its module is the descriptor-only module.
#include "app/composition/app_composition.h"
#include "app/composition/app_model.h"

#include <QPointer>

#include <memory>

namespace vl::app {

// A model built up to the point where it is created: its parts can still be inspected or
// adjusted (tests do). finish() creates the model and points the back-hooks at it.
struct ModelAssembly {
    AppModelParts parts;
    std::shared_ptr<QPointer<AppModel>> cell;

    std::unique_ptr<AppModel> finish();
};

// Throws nothing. A module list that does not match the catalogue stops the program.
ModelAssembly assembleModel(AppComposition composition);
std::unique_ptr<AppModel> makeModel(AppComposition composition);

} // namespace vl::app
