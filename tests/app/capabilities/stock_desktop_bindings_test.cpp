// Every default global shortcut of Vellumet (each capability's declared shortcuts and the window
// actions) against the global bindings a stock desktop already holds: GNOME (the keybinding
// schemas Debian ships for mutter, gnome-shell and gnome-settings-daemon, read from the installed
// files with Debian's overrides), openbox (its stock rc.xml, read from the installed file), KDE
// Plasma 5.27 and Xfce 4.18 (the tables below, each row naming where the binding comes from). A
// default that a desktop holds would never reach Vellumet on a new user's desktop.
#include "app/composition/capability_table.h"

#include "core/shortcut_display.h"
#include "shortcuts/window_action.h"
#include "support/enum_names.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QXmlStreamReader>

#include <map>
#include <set>
#include <vector>

namespace vl::test {
namespace {

// A chord in one form for every source: the held modifiers and the key, lower case, X keysym names.
struct Chord {
    std::set<QString> modifiers; // "super", "ctrl", "alt", "shift"
    QString key;

    friend bool operator==(const Chord&, const Chord&) = default;
    friend bool operator<(const Chord& a, const Chord& b) { return a.text() < b.text(); }

    QString text() const
    {
        QStringList parts;
        for (const char* name : {"super", "ctrl", "alt", "shift"}) {
            if (modifiers.contains(QString::fromLatin1(name)))
                parts << QString::fromLatin1(name);
        }
        parts << key;
        return parts.join(u'+');
    }
};

// A stock binding and where it comes from.
struct StockBinding {
    QString desktop;
    Chord chord;
    QString source;
};

// X keysym names (and the names Vellumet shows) to one lower-case name.
QString canonicalKey(QString key)
{
    static const std::map<QString, QString> aliases{
        {"←", "left"},          {"→", "right"},       {"↑", "up"},           {"↓", "down"},
        {"prior", "page_up"},    {"next", "page_down"}, {"page up", "page_up"}, {"page down", "page_down"},
        {"esc", "escape"},       {"-", "minus"},        {"=", "equal"},        {".", "period"},
        {",", "comma"},          {"`", "grave"},        {"'", "apostrophe"},   {";", "semicolon"},
        {"/", "slash"},          {"\\", "backslash"},   {"[", "bracketleft"},  {"]", "bracketright"},
        {"backtab", "tab"},      {"iso_left_tab", "tab"}, {"insert", "insert"}, {"enter", "kp_enter"},
    };
    key = key.trimmed().toLower();
    const auto alias = aliases.find(key);
    return alias == aliases.end() ? key : alias->second;
}

std::optional<QString> canonicalModifier(QString name)
{
    name = name.toLower();
    if (name == u"super" || name == u"mod4" || name == u"w" || name == u"meta")
        return QStringLiteral("super");
    if (name == u"control" || name == u"ctrl" || name == u"primary" || name == u"c")
        return QStringLiteral("ctrl");
    if (name == u"alt" || name == u"mod1" || name == u"a")
        return QStringLiteral("alt");
    if (name == u"shift" || name == u"s")
        return QStringLiteral("shift");
    return std::nullopt;
}

// GTK's accelerator form: "<Super><Shift>space", "<Primary><Alt>Left".
std::optional<Chord> gtkChord(const QString& accelerator)
{
    static const QRegularExpression modifier(QStringLiteral("^<([^>]+)>"));
    QString rest = accelerator.trimmed();
    Chord chord;
    for (auto match = modifier.match(rest); match.hasMatch(); match = modifier.match(rest)) {
        const auto name = canonicalModifier(match.captured(1));
        if (!name)
            return std::nullopt; // Hyper and the like: nothing Vellumet binds
        chord.modifiers.insert(*name);
        rest = rest.mid(match.capturedLength());
    }
    if (rest.isEmpty() || rest == u"disabled")
        return std::nullopt;
    chord.key = canonicalKey(rest);
    return chord;
}

// openbox's form: "C-A-Left", "W-S-Right", "A-space".
std::optional<Chord> openboxChord(const QString& binding)
{
    const QStringList parts = binding.split(u'-');
    Chord chord;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const auto name = canonicalModifier(parts[i]);
        if (!name)
            return std::nullopt;
        chord.modifiers.insert(*name);
    }
    chord.key = canonicalKey(parts.last());
    return chord;
}

// The chord Vellumet grabs for a global binding, from the words the settings show for it.
Chord vellumetChord(const core::ShortcutBinding& binding)
{
    const QStringList keys = core::ShortcutDisplay::keys(binding);
    Chord chord;
    for (qsizetype i = 0; i + 1 < keys.size(); ++i)
        chord.modifiers.insert(*canonicalModifier(keys[i]));
    chord.key = canonicalKey(keys.last());
    return chord;
}

// The strings of a GVariant string array as the schema files write it: "['<Super>space','XF86Keyboard']".
QStringList variantStrings(const QString& text)
{
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'|\"([^\"]*)\""));
    QStringList strings;
    for (auto it = quoted.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        strings << (match.capturedLength(1) > 0 ? match.captured(1) : match.captured(2));
    }
    return strings;
}

constexpr const char* schemaFolder = "/usr/share/glib-2.0/schemas";

// The default of every key of the keybinding schemas, with Debian's overrides applied.
std::vector<StockBinding> gnomeBindings(QStringList& missing)
{
    // schema id -> key -> (accelerators, file)
    std::map<QString, std::map<QString, std::pair<QStringList, QString>>> defaults;
    const QStringList files{QStringLiteral("org.gnome.desktop.wm.keybindings.gschema.xml"),
                            QStringLiteral("org.gnome.mutter.gschema.xml"),
                            QStringLiteral("org.gnome.mutter.wayland.gschema.xml"),
                            QStringLiteral("org.gnome.shell.gschema.xml"),
                            QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.gschema.xml")};
    for (const QString& name : files) {
        QFile file(QDir(QString::fromLatin1(schemaFolder)).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            missing << file.fileName();
            continue;
        }
        QXmlStreamReader xml(&file);
        QString schema, key;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"schema") {
                schema = xml.attributes().value(QStringLiteral("id")).toString();
            } else if (xml.isStartElement() && xml.name() == u"key") {
                key = xml.attributes().value(QStringLiteral("name")).toString();
            } else if (xml.isStartElement() && xml.name() == u"default" && !key.isEmpty()
                       && (schema.contains(QStringLiteral("keybindings")) || schema.endsWith(QStringLiteral("media-keys")))) {
                defaults[schema][key] = {variantStrings(xml.readElementText()), name};
            } else if (xml.isEndElement() && xml.name() == u"key") {
                key.clear();
            }
        }
    }
    // Debian's vendor overrides replace a key's default.
    for (const QString& name : QDir(QString::fromLatin1(schemaFolder)).entryList({QStringLiteral("*.gschema.override")})) {
        QFile file(QDir(QString::fromLatin1(schemaFolder)).filePath(name));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QString group;
        for (const QString& raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
            const QString line = raw.trimmed();
            if (line.startsWith(u'[')) {
                group = line.mid(1, line.indexOf(u']') - 1).section(u':', 0, 0);
            } else if (const qsizetype equals = line.indexOf(u'='); equals > 0 && defaults.contains(group)) {
                const QString key = line.left(equals).trimmed();
                if (defaults[group].contains(key))
                    defaults[group][key] = {variantStrings(line.mid(equals + 1)), name};
            }
        }
    }
    std::vector<StockBinding> bindings;
    for (const auto& [schema, keys] : defaults) {
        for (const auto& [key, value] : keys) {
            for (const QString& accelerator : value.first) {
                if (const auto chord = gtkChord(accelerator))
                    bindings.push_back({QStringLiteral("GNOME"), *chord,
                                        value.second + QStringLiteral(": ") + schema + u' ' + key});
            }
        }
    }
    return bindings;
}

std::vector<StockBinding> openboxBindings(QStringList& missing)
{
    QFile file(QStringLiteral("/etc/xdg/openbox/rc.xml"));
    if (!file.open(QIODevice::ReadOnly)) {
        missing << file.fileName();
        return {};
    }
    std::vector<StockBinding> bindings;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"keybind") {
            const QString key = xml.attributes().value(QStringLiteral("key")).toString();
            if (const auto chord = openboxChord(key))
                bindings.push_back({QStringLiteral("openbox"), *chord, QStringLiteral("/etc/xdg/openbox/rc.xml: keybind ") + key});
        }
    }
    return bindings;
}

// KDE Plasma 5.27 (Debian 12): the defaults compiled into kwin, plasma-workspace, klipper,
// spectacle and the launchers' desktop entries; no file on a Debian system without Plasma holds them.
std::vector<StockBinding> plasmaBindings()
{
    struct Row {
        const char* chord; // GTK form
        const char* source;
    };
    static const Row rows[] = {
        {"<Alt>Tab", "kwin: Walk Through Windows"},
        {"<Alt><Shift>Tab", "kwin: Walk Through Windows (Reverse)"},
        {"<Alt>grave", "kwin: Walk Through Windows of Current Application"},
        {"<Alt>F3", "kwin: Window Operations Menu"},
        {"<Alt>F4", "kwin: Close Window"},
        {"<Control><Alt>Escape", "kwin: Kill Window"},
        {"<Super>Page_Up", "kwin: Maximize Window"},
        {"<Super>Page_Down", "kwin: Minimize Window"},
        {"<Super>Left", "kwin: Quick Tile Window to the Left"},
        {"<Super>Right", "kwin: Quick Tile Window to the Right"},
        {"<Super>Up", "kwin: Quick Tile Window to the Top"},
        {"<Super>Down", "kwin: Quick Tile Window to the Bottom"},
        {"<Super><Control>Left", "kwin: Switch One Desktop to the Left"},
        {"<Super><Control>Right", "kwin: Switch One Desktop to the Right"},
        {"<Super><Control>Up", "kwin: Switch One Desktop Up"},
        {"<Super><Control>Down", "kwin: Switch One Desktop Down"},
        {"<Super><Shift>Left", "kwin: Window to Previous Screen"},
        {"<Super><Shift>Right", "kwin: Window to Next Screen"},
        {"<Control>F1", "kwin: Switch to Desktop 1"},
        {"<Control>F2", "kwin: Switch to Desktop 2"},
        {"<Control>F3", "kwin: Switch to Desktop 3"},
        {"<Control>F4", "kwin: Switch to Desktop 4"},
        {"<Control>F7", "kwin: Present Windows (Window Class)"},
        {"<Control>F8", "kwin: Desktop Grid"},
        {"<Control>F9", "kwin: Present Windows (Current Desktop)"},
        {"<Control>F10", "kwin: Present Windows (All Desktops)"},
        {"<Control>F12", "kwin: Peek at Desktop"},
        {"<Super>w", "kwin: Overview"},
        {"<Super>g", "kwin: Grid View"},
        {"<Super>d", "kwin: Peek at Desktop"},
        {"<Super>t", "kwin: Edit Tiles"},
        {"<Super>equal", "kwin: Zoom In"},
        {"<Super>minus", "kwin: Zoom Out"},
        {"<Super>0", "kwin: Zoom to Actual Size"},
        {"<Super><Control>i", "kwin: Invert Screen Colors"},
        {"<Super><Control>u", "kwin: Invert Window Colors"},
        {"<Super><Control>a", "kwin: Activate Window Demanding Attention"},
        {"<Alt><Shift>F12", "kwin: Suspend Compositing"},
        {"<Alt>F1", "plasma-workspace: Activate Application Launcher"},
        {"<Alt>space", "plasma-workspace (krunner): KRunner"},
        {"<Alt>F2", "plasma-workspace (krunner): KRunner"},
        {"<Super>Tab", "plasma-workspace: Walk Through Activities"},
        {"<Super><Shift>Tab", "plasma-workspace: Walk Through Activities (Reverse)"},
        {"<Super>q", "plasma-workspace: Show Activity Switcher"},
        {"<Super>s", "plasma-workspace: Stop Current Activity"},
        {"<Super>1", "plasma-workspace: Activate Task Manager Entry 1"},
        {"<Super>2", "plasma-workspace: Activate Task Manager Entry 2"},
        {"<Super>3", "plasma-workspace: Activate Task Manager Entry 3"},
        {"<Super>4", "plasma-workspace: Activate Task Manager Entry 4"},
        {"<Super>5", "plasma-workspace: Activate Task Manager Entry 5"},
        {"<Super>6", "plasma-workspace: Activate Task Manager Entry 6"},
        {"<Super>7", "plasma-workspace: Activate Task Manager Entry 7"},
        {"<Super>8", "plasma-workspace: Activate Task Manager Entry 8"},
        {"<Super>9", "plasma-workspace: Activate Task Manager Entry 9"},
        {"<Super>0", "plasma-workspace: Activate Task Manager Entry 10"},
        {"<Super>l", "plasma-workspace (ksmserver): Lock Session"},
        {"<Control><Alt>Delete", "plasma-workspace (ksmserver): Log Out"},
        {"<Super>p", "kscreen: Switch Display Configuration"},
        {"<Super><Alt>k", "plasma-desktop (keyboard layouts): Switch to Next Keyboard Layout"},
        {"<Super>period", "plasma-desktop (plasma-emojier): Emoji Selector"},
        {"<Control>Escape", "plasma-workspace: Show System Activity"},
        {"<Super>v", "plasma-workspace (klipper): Show Clipboard Items at Mouse Position"},
        {"<Super><Control>x", "plasma-workspace (klipper): Automatic Action Popup Menu"},
        {"Print", "spectacle: Capture Entire Desktop"},
        {"<Shift>Print", "spectacle: Capture Entire Desktop"},
        {"<Super>Print", "spectacle: Capture Active Window"},
        {"<Super><Shift>Print", "spectacle: Capture Rectangular Region"},
        {"<Super><Shift>s", "spectacle: Capture Rectangular Region"},
        {"<Super><Control>Print", "spectacle: Capture Window Under Cursor"},
        {"<Super>e", "dolphin desktop entry: Launch Dolphin"},
        {"<Control><Alt>t", "konsole desktop entry: Launch Konsole"},
    };
    std::vector<StockBinding> bindings;
    for (const Row& row : rows)
        bindings.push_back({QStringLiteral("KDE Plasma"), *gtkChord(QString::fromLatin1(row.chord)),
                            QStringLiteral("KDE Plasma 5.27 ") + QString::fromUtf8(row.source)});
    return bindings;
}

// Xfce 4.18 (Debian 12): xfce4-settings' xfce4-keyboard-shortcuts.xml, the commands and the
// window manager's (xfwm4) parts.
std::vector<StockBinding> xfceBindings()
{
    struct Row {
        const char* chord; // GTK form, as the file writes it
        const char* source;
    };
    static const Row rows[] = {
        {"<Alt>F1", "commands: xfce4-popup-applicationsmenu"},
        {"<Alt>F2", "commands: xfce4-appfinder --collapsed"},
        {"<Alt>F3", "commands: xfce4-appfinder"},
        {"<Primary><Alt>Delete", "commands: xfce4-session-logout"},
        {"<Primary><Alt>l", "commands: xflock4"},
        {"<Primary><Alt>t", "commands: exo-open --launch TerminalEmulator"},
        {"<Primary><Alt>f", "commands: thunar"},
        {"<Primary><Alt>Escape", "commands: xkill"},
        {"<Primary>Escape", "commands: xfdesktop --menu"},
        {"<Primary><Shift>Escape", "commands: xfce4-taskmanager"},
        {"<Super>p", "commands: xfce4-display-settings --minimal"},
        {"<Super>e", "commands: mousepad"},
        {"<Super>r", "commands: xfce4-appfinder -c"},
        {"Print", "commands: xfce4-screenshooter"},
        {"<Alt>Print", "commands: xfce4-screenshooter -w"},
        {"<Shift>Print", "commands: xfce4-screenshooter -r"},
        {"<Alt>F4", "xfwm4: close_window_key"},
        {"<Alt>F5", "xfwm4: maximize_horiz_key"},
        {"<Alt>F6", "xfwm4: maximize_vert_key"},
        {"<Alt>F7", "xfwm4: maximize_window_key"},
        {"<Alt>F8", "xfwm4: resize_window_key"},
        {"<Alt>F9", "xfwm4: hide_window_key"},
        {"<Alt>F11", "xfwm4: fullscreen_key"},
        {"<Alt>F12", "xfwm4: above_key"},
        {"<Alt>space", "xfwm4: popup_menu_key"},
        {"<Alt>Tab", "xfwm4: cycle_windows_key"},
        {"<Alt><Shift>Tab", "xfwm4: cycle_reverse_windows_key"},
        {"<Super>Tab", "xfwm4: switch_window_key"},
        {"<Alt>Delete", "xfwm4: del_workspace_key"},
        {"<Alt>Insert", "xfwm4: add_workspace_key"},
        {"<Primary><Alt>d", "xfwm4: show_desktop_key"},
        {"<Primary><Alt>Left", "xfwm4: left_workspace_key"},
        {"<Primary><Alt>Right", "xfwm4: right_workspace_key"},
        {"<Primary><Alt>Up", "xfwm4: up_workspace_key"},
        {"<Primary><Alt>Down", "xfwm4: down_workspace_key"},
        {"<Primary><Alt>Home", "xfwm4: move_window_prev_workspace_key"},
        {"<Primary><Alt>End", "xfwm4: move_window_next_workspace_key"},
        {"<Primary><Shift><Alt>Left", "xfwm4: move_window_left_workspace_key"},
        {"<Primary><Shift><Alt>Right", "xfwm4: move_window_right_workspace_key"},
        {"<Primary><Shift><Alt>Up", "xfwm4: move_window_up_workspace_key"},
        {"<Primary><Shift><Alt>Down", "xfwm4: move_window_down_workspace_key"},
        {"<Primary><Alt>KP_1", "xfwm4: move_window_workspace_1_key"},
        {"<Primary><Alt>KP_2", "xfwm4: move_window_workspace_2_key"},
        {"<Primary><Alt>KP_3", "xfwm4: move_window_workspace_3_key"},
        {"<Primary><Alt>KP_4", "xfwm4: move_window_workspace_4_key"},
        {"<Primary>F1", "xfwm4: workspace_1_key"},
        {"<Primary>F2", "xfwm4: workspace_2_key"},
        {"<Primary>F3", "xfwm4: workspace_3_key"},
        {"<Primary>F4", "xfwm4: workspace_4_key"},
        {"<Super>KP_Left", "xfwm4: tile_left_key"},
        {"<Super>KP_Right", "xfwm4: tile_right_key"},
        {"<Super>KP_Up", "xfwm4: tile_up_key"},
        {"<Super>KP_Down", "xfwm4: tile_down_key"},
        {"<Alt><Shift>Page_Down", "xfwm4: lower_window_key"},
        {"<Alt><Shift>Page_Up", "xfwm4: raise_window_key"},
    };
    std::vector<StockBinding> bindings;
    for (const Row& row : rows)
        bindings.push_back({QStringLiteral("Xfce"), *gtkChord(QString::fromLatin1(row.chord)),
                            QStringLiteral("Xfce 4.18 xfce4-keyboard-shortcuts.xml ") + QString::fromUtf8(row.source)});
    return bindings;
}

// Vellumet's default global shortcuts, each with what it does.
std::vector<std::pair<QString, core::ShortcutBinding>> vellumetDefaults()
{
    std::vector<std::pair<QString, core::ShortcutBinding>> defaults;
    for (const core::CapabilityDescriptor& descriptor : app::builtInCapabilityDescriptors()) {
        for (const core::PluginShortcut& shortcut : descriptor.declaredShortcuts) {
            if (shortcut.defaultBinding)
                defaults.emplace_back(descriptor.title + QStringLiteral(": ") + shortcut.title, *shortcut.defaultBinding);
        }
    }
    for (const shortcuts::WindowAction action : support::allCases<shortcuts::WindowAction>()) {
        if (const auto binding = shortcuts::defaultBinding(action))
            defaults.emplace_back(QStringLiteral("Window Manager: ") + shortcuts::title(action), *binding);
    }
    return defaults;
}

TEST(StockDesktopBindingsTest, TheStockTablesAreReadAndHoldTheKnownBindings)
{
    QStringList missing;
    const auto gnome = gnomeBindings(missing);
    const auto openbox = openboxBindings(missing);
    ASSERT_TRUE(missing.isEmpty()) << "scripts/setup --tests installs them: " << missing.join(u' ').toStdString();
    const auto holds = [](const std::vector<StockBinding>& table, const QString& gtk, const QString& source) {
        const Chord chord = *gtkChord(gtk);
        return std::any_of(table.begin(), table.end(), [&](const StockBinding& binding) {
            return binding.chord == chord && binding.source.contains(source);
        });
    };
    // What the issue saw on a new user's desktop, each from its own source.
    EXPECT_TRUE(holds(gnome, QStringLiteral("<Shift><Super>space"), QStringLiteral("switch-input-source-backward")));
    EXPECT_TRUE(holds(gnome, QStringLiteral("<Super>space"), QStringLiteral("switch-input-source")));
    EXPECT_TRUE(holds(gnome, QStringLiteral("<Control><Alt>Left"), QStringLiteral("switch-to-workspace-left")));
    EXPECT_TRUE(holds(gnome, QStringLiteral("<Alt>F1"), QStringLiteral("10_gsettings-desktop-schemas.gschema.override")))
        << "Debian's override of panel-main-menu";
    EXPECT_TRUE(holds(openbox, QStringLiteral("<Control><Alt>Right"), QStringLiteral("C-A-Right")));
    EXPECT_TRUE(holds(openbox, QStringLiteral("<Alt>space"), QStringLiteral("A-space")));
    EXPECT_GT(gnome.size(), 100u);
    EXPECT_GT(openbox.size(), 20u);
}

TEST(StockDesktopBindingsTest, NoDefaultGlobalShortcutIsHeldByAStockDesktop)
{
    QStringList missing;
    std::vector<StockBinding> stock = gnomeBindings(missing);
    for (auto&& more : {openboxBindings(missing), plasmaBindings(), xfceBindings()})
        stock.insert(stock.end(), more.begin(), more.end());
    ASSERT_TRUE(missing.isEmpty()) << "scripts/setup --tests installs them: " << missing.join(u' ').toStdString();

    // Quick Search's Super+Space is the product's own key: where a desktop holds it (GNOME's
    // input sources), the takeover's note about a refused grab tells the user.
    const Chord quickSearch{{QStringLiteral("super")}, QStringLiteral("space")};

    const auto defaults = vellumetDefaults();
    ASSERT_GT(defaults.size(), 30u);
    std::map<Chord, QString> seen;
    for (const auto& [what, binding] : defaults) {
        const Chord chord = vellumetChord(binding);
        EXPECT_FALSE(chord.key.isEmpty()) << what.toStdString();
        // Escape alone is grabbed only while Dictation records: no desktop binds it.
        if (chord.modifiers.empty())
            continue;
        // Two defaults on one chord would fight over it.
        const auto [earlier, fresh] = seen.emplace(chord, what);
        EXPECT_TRUE(fresh) << what.toStdString() << " and " << earlier->second.toStdString() << " share "
                           << chord.text().toStdString();
        if (chord == quickSearch)
            continue;
        for (const StockBinding& held : stock) {
            EXPECT_FALSE(held.chord == chord)
                << what.toStdString() << " (" << core::ShortcutDisplay::text(binding).toStdString() << ") is held by "
                << held.desktop.toStdString() << ": " << held.source.toStdString();
        }
    }
}

TEST(StockDesktopBindingsTest, TheDefaultsThatDesktopsHeldAreReplaced)
{
    std::map<QString, QString> shown;
    for (const auto& [what, binding] : vellumetDefaults())
        shown[what] = core::ShortcutDisplay::text(binding);
    EXPECT_EQ(shown[QStringLiteral("Quick Search: Open Quick Search")], QStringLiteral("Super+Space"));
    EXPECT_EQ(shown[QStringLiteral("Clipboard History: Open Clipboard History")], QStringLiteral("Super+Shift+V"));
    EXPECT_EQ(shown[QStringLiteral("Dictation: Start & Stop Dictation")], QStringLiteral("Super+Alt+Space"));
    EXPECT_EQ(shown[QStringLiteral("Window Manager: Next Display")], QStringLiteral("Super+Ctrl+Alt+Shift+→"));
    EXPECT_EQ(shown[QStringLiteral("Window Manager: Previous Display")], QStringLiteral("Super+Ctrl+Alt+Shift+←"));
}

} // namespace
} // namespace vl::test
