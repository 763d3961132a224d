// Captures what the shortcut coach reads of a running Chromium through the program's own AT-SPI
// backend, as a small JSON fixture for the coach's tests (tests/fixtures/coach/). Run by hand on
// a desktop with the accessibility bus switched on:
//
//   vl_chromium_tree_capture <pid> <fixture.json> [--hit X,Y]... [--note TEXT]
//   vl_chromium_tree_capture <pid> <places.json> --tab-strip
//
// Every window of the application is walked; only the elements the coach's browser parts read
// are kept (tabs and tab lists with everything below them, buttons that name a tab, the app menu
// button, text fields, menus and menu items, none of a page's own content), with the elements on
// the way to them, each with
// its token, role, subrole, title, description, identifier, value, selected, enabled, frame,
// actions and menu-item shortcut. `--hit` records the element the backend finds at a point, with
// its ancestors, by token. The browser's package version and the toolkit version AT-SPI reports
// are recorded beside the tree.
//
// `--tab-strip` writes only where the focused window's tabs and its new-tab button are, for a
// desktop test that clicks them: {"tabs": [[x, y, w, h], ...], "newTab": [x, y, w, h]}. It asks
// each element for its role and children alone (a frame of a tab, a title of a button), and
// nothing inside a tab or a page: a full capture asks a dozen things of each of some 240 elements,
// which takes a loaded two-core machine longer than a test may wait.
#include <atspi/atspi.h>

#include "foundation/accessibility_client.h"
#include "platform/accessibility/accessibility_names.h"
#include "platform/accessibility/linux/atspi_accessibility.h"
#include "platform/accessibility/linux/atspi_connection.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>
#include <deque>
#include <optional>

namespace {

using vl::foundation::AccessibilityClient;
using vl::platform::AccessibilityElement;
namespace axAttribute = vl::platform::axAttribute;

constexpr int kElementBudget = 4000;

struct Capture {
    AccessibilityClient client;
    QSet<QString> onHitPaths;
    QSet<QString> kept;
    int visited = 0;

    std::optional<QString> text(const QString& attribute, const AccessibilityElement& element) const
    {
        const auto value = client.attributeValue(attribute, element);
        return value ? value->string() : std::nullopt;
    }

    std::vector<AccessibilityElement> children(const AccessibilityElement& element) const
    {
        const auto value = client.attributeValue(axAttribute::children, element);
        const auto list = value ? value->elements() : std::nullopt;
        return list ? std::vector<AccessibilityElement>(list->begin(), list->end()) : std::vector<AccessibilityElement>{};
    }

    static bool namesATab(const QJsonObject& node)
    {
        for (const char* key : {"title", "description", "identifier"}) {
            const QString text = node.value(QLatin1String(key)).toString().toLower().remove(u' ');
            if (text.contains(QLatin1String("tab")) || text.contains(QLatin1String("customizeandcontrol")))
                return true;
        }
        return false;
    }

    static bool wanted(const QJsonObject& node)
    {
        const QString role = node.value(QLatin1String("role")).toString();
        if (role == QLatin1String("AXRadioButton") || role == QLatin1String("AXTab") || role == QLatin1String("AXTabGroup")
            || role == QLatin1String("AXTextField") || role == QLatin1String("AXMenu") || role == QLatin1String("AXMenuItem")
            || role == QLatin1String("AXMenuBar"))
            return true;
        return (role == QLatin1String("AXButton") || role == QLatin1String("AXPopUpButton")) && namesATab(node);
    }

    QJsonObject attributes(const AccessibilityElement& element) const
    {
        QJsonObject node;
        node.insert(QStringLiteral("token"), element.token());
        const std::pair<const char*, QString> texts[] = {
            {"role", axAttribute::role},        {"subrole", axAttribute::subrole},
            {"title", axAttribute::title},      {"description", axAttribute::description},
            {"identifier", axAttribute::identifier}};
        for (const auto& [key, attribute] : texts) {
            if (const auto value = text(attribute, element))
                node.insert(QLatin1String(key), *value);
        }
        if (const auto value = client.attributeValue(axAttribute::value, element)) {
            if (const auto string = value->string())
                node.insert(QStringLiteral("value"), *string);
            else if (const auto number = value->number())
                node.insert(QStringLiteral("value"), *number);
        }
        for (const auto& [key, attribute] : {std::pair("selected", axAttribute::selected), std::pair("enabled", axAttribute::enabled)}) {
            const auto value = client.attributeValue(attribute, element);
            if (const auto flag = value ? value->boolean() : std::nullopt)
                node.insert(QLatin1String(key), *flag);
        }
        const auto position = client.pointValue(axAttribute::position, element);
        const auto size = client.sizeValue(axAttribute::size, element);
        if (position && size)
            node.insert(QStringLiteral("frame"),
                        QJsonArray{position->x(), position->y(), size->width(), size->height()});
        const QStringList actions = client.actionNames(element);
        if (!actions.isEmpty())
            node.insert(QStringLiteral("actions"), QJsonArray::fromStringList(actions));
        if (node.value(QLatin1String("role")).toString() == QLatin1String("AXMenuItem")) {
            const QJsonValue evidence = client.menuItemShortcut(element).toJson();
            if (!evidence.toObject().isEmpty())
                node.insert(QStringLiteral("menuShortcut"), evidence);
        }
        return node;
    }

    // The element with what is kept below it; none when nothing of it is worth keeping.
    // `inTabList` keeps everything below a tab list.
    std::optional<QJsonObject> walk(const AccessibilityElement& element, bool inTabList, bool always)
    {
        if (++visited > kElementBudget)
            return std::nullopt;
        QJsonObject node = attributes(element);
        const QString role = node.value(QLatin1String("role")).toString();
        const bool tabList = role == QLatin1String("AXTabGroup");
        QJsonArray kept;
        // A page's own content is none of the browser's controls.
        const std::vector<AccessibilityElement> below =
            role == QLatin1String("AXWebArea") ? std::vector<AccessibilityElement>{} : children(element);
        for (const AccessibilityElement& child : below) {
            if (auto below = walk(child, inTabList || tabList, false))
                kept.append(*below);
        }
        if (!kept.isEmpty())
            node.insert(QStringLiteral("children"), kept);
        if (always || inTabList || wanted(node) || !kept.isEmpty() || onHitPaths.contains(element.token())) {
            this->kept.insert(element.token());
            return node;
        }
        return std::nullopt;
    }
};

// The toolkit version the application reports over AT-SPI.
QString toolkitVersion(qint32 pid)
{
    QString version;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int count = desktop ? atspi_accessible_get_child_count(desktop, nullptr) : 0;
    for (int i = 0; i < count && version.isEmpty(); ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application)
            continue;
        if (qint32(atspi_accessible_get_process_id(application, nullptr)) == pid) {
            gchar* text = atspi_accessible_get_toolkit_version(application, nullptr);
            version = QString::fromUtf8(text);
            g_free(text);
        }
        g_object_unref(application);
    }
    if (desktop)
        g_object_unref(desktop);
    return version;
}

std::optional<QJsonArray> frameOf(const AccessibilityClient& client, const AccessibilityElement& element)
{
    const auto position = client.pointValue(axAttribute::position, element);
    const auto size = client.sizeValue(axAttribute::size, element);
    if (!position || !size || size->width() <= 0 || size->height() <= 0)
        return std::nullopt;
    return QJsonArray{position->x(), position->y(), size->width(), size->height()};
}

// The focused window's tabs that cover an area, in the order the tree lists them, and its
// new-tab button.
QJsonObject tabStripPlaces(Capture& capture, qint32 pid)
{
    const AccessibilityClient& client = capture.client;
    QJsonObject places;
    const auto focused = client.attributeValue(axAttribute::focusedWindow, client.applicationElement(pid));
    const auto window = focused ? focused->element() : std::nullopt;
    if (!window)
        return places;
    QJsonArray tabs;
    std::deque<AccessibilityElement> queue{*window};
    while (!queue.empty() && capture.visited < kElementBudget) {
        const AccessibilityElement element = queue.front();
        queue.pop_front();
        ++capture.visited;
        const QString role = capture.text(axAttribute::role, element).value_or(QString());
        if (role == QLatin1String("AXRadioButton")) {
            if (const auto frame = frameOf(client, element))
                tabs.append(*frame);
        } else if (role == QLatin1String("AXButton")) {
            if (capture.text(axAttribute::title, element) == QStringLiteral("New Tab")) {
                if (const auto frame = frameOf(client, element))
                    places.insert(QStringLiteral("newTab"), *frame);
            }
        } else if (role != vl::platform::axRole::webArea) {
            for (const AccessibilityElement& child : capture.children(element))
                queue.push_back(child);
        }
    }
    places.insert(QStringLiteral("tabs"), tabs);
    return places;
}

QString commandOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: vl_chromium_tree_capture <pid> <fixture.json> [--hit X,Y]... [--note TEXT]\n");
        return 2;
    }
    const qint32 pid = arguments.takeFirst().toInt();
    const QString output = arguments.takeFirst();
    const bool tabStripOnly = arguments.removeAll(QStringLiteral("--tab-strip")) > 0;
    QList<QPointF> hits;
    QString note;
    while (arguments.size() >= 2) {
        const QString option = arguments.takeFirst();
        const QString value = arguments.takeFirst();
        if (option == QLatin1String("--hit"))
            hits.append(QPointF(value.section(u',', 0, 0).toDouble(), value.section(u',', 1, 1).toDouble()));
        else if (option == QLatin1String("--note"))
            note = value;
    }

    auto backend = std::make_shared<vl::platform::AtspiAccessibility>();
    if (!backend->isAvailable()) {
        std::fprintf(stderr, "no accessibility bus\n");
        return 1;
    }
    Capture capture{AccessibilityClient(backend, qEnvironmentVariableIsSet("VL_CAPTURE_TIMEOUT") ? qEnvironmentVariable("VL_CAPTURE_TIMEOUT").toFloat() : 2.0f, false), {}, {}, 0};
    const auto write = [&output](const QJsonObject& document) {
        QFile file(output);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
            return false;
        }
        file.write(QJsonDocument(document).toJson(QJsonDocument::Compact));
        return true;
    };
    const auto report = [&capture, pid] {
        std::fprintf(stderr, "visited %d elements%s\n", capture.visited,
                     capture.client.isUnresponsive(pid) ? " (the browser stopped answering)" : "");
    };
    if (tabStripOnly) {
        if (!write(tabStripPlaces(capture, pid)))
            return 1;
        report();
        return 0;
    }
    const AccessibilityElement app = capture.client.applicationElement(pid);

    QJsonArray hitList;
    // Elements on the way up from a hit, with the element above each: Chromium's hit test can
    // give an element that its parent does not list among its children (a tab's label).
    std::vector<std::pair<AccessibilityElement, QString>> onTheWay;
    for (const QPointF point : hits) {
        QJsonArray path;
        auto element = capture.client.elementAtPosition(pid, point);
        for (int depth = 0; element && depth < 64; ++depth) {
            path.append(element->token());
            capture.onHitPaths.insert(element->token());
            const auto parent = capture.client.attributeValue(axAttribute::parent, *element);
            const auto above = parent ? parent->element() : std::nullopt;
            onTheWay.emplace_back(*element, above ? above->token() : QString());
            element = above;
        }
        hitList.append(QJsonObject{{QStringLiteral("point"), QJsonArray{point.x(), point.y()}}, {QStringLiteral("path"), path}});
    }

    QJsonObject fixture;
    if (!note.isEmpty())
        fixture.insert(QStringLiteral("note"), note);
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    const QString package = commandOutput(QStringLiteral("dpkg"), {QStringLiteral("-S"), executable}).section(u':', 0, 0);
    fixture.insert(QStringLiteral("package"), package);
    fixture.insert(QStringLiteral("packageVersion"),
                   commandOutput(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), package}));
    // libatspi is used on its worker thread only.
    fixture.insert(QStringLiteral("toolkitVersion"),
                   vl::platform::atspi::AtspiConnection::shared().run([pid] { return toolkitVersion(pid); }));
    fixture.insert(QStringLiteral("application"), capture.attributes(app));
    const auto focused = capture.client.attributeValue(axAttribute::focusedWindow, app);
    if (const auto window = focused ? focused->element() : std::nullopt)
        fixture.insert(QStringLiteral("focusedWindow"), window->token());
    fixture.insert(QStringLiteral("menuBar"), capture.client.attributeValue(axAttribute::menuBar, app).has_value());
    QJsonArray windows;
    for (const AccessibilityElement& window : capture.children(app)) {
        if (auto node = capture.walk(window, false, true))
            windows.append(*node);
    }
    fixture.insert(QStringLiteral("windows"), windows);
    fixture.insert(QStringLiteral("hits"), hitList);
    QJsonArray unlisted;
    for (const auto& [element, parent] : onTheWay) {
        if (capture.kept.contains(element.token()) || element.token() == app.token() || parent.isEmpty())
            continue;
        QJsonObject node = capture.attributes(element);
        node.insert(QStringLiteral("parent"), parent);
        unlisted.append(node);
        capture.kept.insert(element.token());
    }
    // Hit elements that no parent lists as a child, each with the token of the element above it.
    fixture.insert(QStringLiteral("unlisted"), unlisted);

    if (!write(fixture))
        return 1;
    report();
    return 0;
}
