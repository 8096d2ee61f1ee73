/*
 * Decides whether the main window shows its day or night colours and offers the choice as a
 * submenu. The menu choice, the desktop's preference and the car's last place are kept as state,
 * and a change of choice or preference, like the minute timer, ends in update(), which hands them
 * with the current time to chooseScheme and the result to MainView::setScheme. The view must have
 * built its menus before this object is made, because the submenu is hung into one of them.
 */
#include "app/qt/LightingControl.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <string>

#include "app/MainWindow.h"
#include "app/qt/MainView.h"
#include "platform/linux/DesktopColourScheme.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

namespace sectavel::qt {

namespace {

constexpr LightingChoice kChoices[] = {LightingChoice::Desktop, LightingChoice::Day, LightingChoice::Night,
                                       LightingChoice::Sun};
constexpr int kSunCheckMs = 60'000;  // the sun's rule is asked again once a minute

// The value is used as an index into actions_, which has four slots, so the choices must number
// from 0 to 3.
std::size_t indexOf(LightingChoice choice) { return static_cast<std::size_t>(choice); }

const TextPair& captionOf(LightingChoice choice) {
    switch (choice) {
        case LightingChoice::Desktop: return texts::kLightingDesktop;
        case LightingChoice::Day: return texts::kLightingDay;
        case LightingChoice::Night: return texts::kLightingNight;
        case LightingChoice::Sun: return texts::kLightingSun;
    }
    return texts::kLightingDesktop;
}

}  // namespace

LightingControl::LightingControl(MainView& view, TForm1& form) : QObject(&view), view_(view), form_(form) {
    setObjectName(QStringLiteral("lighting"));
    const SettingsFile ini = SettingsFile::open(form_.settingsPath());
    // Read before buildMenu, which checks the item equal to choice_.
    choice_ = lightingFromSetting(ini.readString(settings::view::kSection, settings::view::kLighting, ""));
    buildMenu();
    watchDesktop();
    clock_ = new QTimer(this);
    clock_->setInterval(kSunCheckMs);
    connect(clock_, &QTimer::timeout, this, [this] { update(); });
    clock_->start();
    // MenuItem17 is the language item: whenever it is redrawn, the captions here are set again in
    // the language then in force. The view has already done its first redraw by now, hence the
    // direct call that follows.
    view_.alsoRedraw(form_.MenuItem17, [this] { retitle(); });
    retitle();
    update();
}

// Defined here because the unique_ptr's deleter needs the complete DesktopColourScheme, which the
// header only declares.
LightingControl::~LightingControl() = default;

void LightingControl::buildMenu() {
    QMenu* options = nullptr;
    // MainView marks the caption's key with an ampersand, so it is removed before comparing.
    for (QAction* top : view_.menuBar()->actions())
        if (top->menu() && QString(top->text()).remove(QLatin1Char('&')) == QLatin1String("options")) options = top->menu();  // the caption with its key marked
    // Without that menu, menu_ and actions_ stay null; retitle and choose check for this, and the
    // scheme is still decided.
    if (!options) return;
    // Created without text; retitle fills in the captions once the language is known.
    menu_ = options->addMenu(QString());
    menu_->setObjectName(QStringLiteral("LightingMenu"));
    auto* group = new QActionGroup(menu_);
    group->setExclusive(true);
    for (LightingChoice choice : kChoices) {
        QAction* item = menu_->addAction(QString());
        // Built from pointer and length, so the setting's text need not end in a zero.
        item->setObjectName(QStringLiteral("Lighting_") + QString::fromLatin1(settingText(choice).data(),
                                                                               static_cast<qsizetype>(settingText(choice).size())));
        item->setCheckable(true);
        item->setChecked(choice == choice_);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, choice] { choose(choice); });
        actions_[indexOf(choice)] = item;
    }
}

void LightingControl::retitle() {
    if (!menu_) return;
    const bool english = form_.englishOn();
    // Each with its first letter as the key that chooses it in the open menu.
    const auto keyed = [](const std::string& text) { return QLatin1Char('&') + QString::fromStdString(text); };
    menu_->setTitle(keyed(texts::kLightingMenu.pick(english)));
    for (LightingChoice choice : kChoices) actions_[indexOf(choice)]->setText(keyed(captionOf(choice).pick(english)));
}

QAction* LightingControl::action(LightingChoice choice) const { return actions_[indexOf(choice)]; }

void LightingControl::watchDesktop() {
    if (!portal_) portal_ = std::make_unique<DesktopColourScheme>();
    desktop_ = desktopPreferenceFromColorScheme(portal_->read());
    // Any earlier notifier goes first, so that a repeated call cannot leave two of them reading
    // one descriptor.
    delete portalWatch_;
    portalWatch_ = nullptr;
    // With no descriptor there are no changes to follow; the preference just read stays in force.
    if (portal_->descriptor() < 0) return;
    portalWatch_ = new QSocketNotifier(portal_->descriptor(), QSocketNotifier::Read, this);
    connect(portalWatch_, &QSocketNotifier::activated, this, [this] {
        // Reading the changes can also close the descriptor, so it is checked after this call and
        // not before.
        const std::optional<std::uint32_t> changed = portal_->takeChanges();
        if (portal_->descriptor() < 0) {
            // The session bus went away: nothing more to watch until the program starts again.
            portalWatch_->setEnabled(false);
            // This runs inside the notifier's own signal, so deleting it directly would destroy
            // the sender while it is still emitting.
            portalWatch_->deleteLater();
            portalWatch_ = nullptr;
        }
        // A change received just before the bus went away is still applied.
        if (changed) desktopChanged(desktopPreferenceFromColorScheme(*changed));
    });
}

void LightingControl::choose(LightingChoice choice) {
    choice_ = choice;
    // Needed when the call does not come from the menu. The exclusive group unchecks the other
    // items, and setChecked does not emit triggered, so choose is not entered again.
    if (QAction* item = action(choice)) item->setChecked(true);
    try {
        SettingsFile ini = SettingsFile::open(form_.settingsPath());
        ini.writeString(settings::view::kSection, settings::view::kLighting, std::string(settingText(choice)));
    } catch (const SettingsWriteError& e) {
        // The choice holds for this run.
        std::fprintf(stderr, "sectavel: the day and night choice was not saved: %s\n", e.what());
    }
    // Outside the try block, so a choice that could not be saved still takes effect.
    update();
}

void LightingControl::desktopChanged(DesktopPreference preference) {
    desktop_ = preference;
    update();
}

std::optional<Place> LightingControl::carPlace() const {
    const GpsFix& fix = form_.state.Fix;
    // A fix without a position reads 0, 0.
    if (fix.latitude == 0.0 && fix.longitude == 0.0) return std::nullopt;
    // NaN compares unequal to 0 and so passes the test above; it is stopped here. A single zero
    // coordinate, on the equator say, counts as a place.
    if (!std::isfinite(fix.latitude) || !std::isfinite(fix.longitude)) return std::nullopt;
    return Place{fix.latitude, fix.longitude};
}

void LightingControl::update() {
    // The last place the car was seen at holds while the receiver has no fix (a tunnel, after STOP).
    if (const std::optional<Place> place = carPlace()) lastPlace_ = place;
    // lastPlace_ is empty until a first position has been seen. setScheme returns at once when the
    // scheme is the same, so the minute timer costs no repainting.
    view_.setScheme(chooseScheme(choice_, desktop_, lastPlace_, QDateTime::currentSecsSinceEpoch()));
}

}  // namespace sectavel::qt
