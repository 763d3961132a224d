#pragma once

// makeModel: turns an AppComposition into the root AppModel in one strictly ordered construction
// on the main thread. It builds every service, controller and capability module, connects them
// through closures, builds the CapabilityRegistry and the AppModel, and finally points the hooks
// that lead back to the model at it. Nothing is started here: modules start work only when the
// registry applies a context, which AppModel::start does.
//
// The order is the program's: global shortcuts; menu-bar models; the update reminder; the permission
// flows; the Quick Search panel; the shared services of the capabilities; the eleven capability
// modules, each made by its factory in the table of capabilities (capability_table.h); the registry;
// updates; shortcut settings; the Spotlight takeover; the app switcher; conflicting applications; the
// AppModel; the back-hooks.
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
