#pragma once

// Builds the Snippets module and everything it stands on: the library file, the keyring, and
// keyword expansion over the desktop's keyboard monitor, key poster and clipboard. Without a
// desktop the library lives in memory and expansion never starts.
#include "app/composition/app_model.h"

#include <QPointer>

#include <memory>

namespace vl::app {

struct AppComposition;
class CapabilityModule;

// `cell` holds the application model once it exists; the settings page reads it when it is made.
std::shared_ptr<CapabilityModule> makeSnippetsModule(AppComposition& record, const QuickSearchHooks& quickSearch,
                                                     std::shared_ptr<QPointer<AppModel>> cell = {});

} // namespace vl::app
