#pragma once

#include <QIcon>
#include <QString>

#include <functional>

namespace vl::platform {

// An icon whose pictures are made the first time one is drawn or measured: an icon set long before
// (if ever) it shows costs nothing until then. Copies of the icon share the pictures once made.
// `key` names the kind of icon (QIconEngine::key). Main thread.
QIcon deferredIcon(QString key, std::function<QIcon()> make);

} // namespace vl::platform
