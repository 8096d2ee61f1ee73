#pragma once

#include <QObject>

#include <array>
#include <memory>
#include <optional>

#include "lighting/Lighting.h"

class QAction;
class QMenu;
class QSocketNotifier;
class QTimer;

namespace sectavel {
class DesktopColourScheme;
class TForm1;
}  // namespace sectavel

namespace sectavel::qt {

class MainView;

// Day or night on the main window: the driver's choice in the options menu ("Day and night":
// as the desktop, day, night, by sunrise and sunset), kept in settings.ini ([view] lighting); the
// desktop's preference read from the portal and followed as it changes; the sun's rule applied
// at the car's newest fix (else the last one seen) once a minute.
class LightingControl : public QObject {
public:
    LightingControl(MainView& view, TForm1& form);
    ~LightingControl() override;

    LightingChoice choice() const { return choice_; }
    // The driver's choice, as from the menu: kept in settings.ini and applied at once.
    void choose(LightingChoice choice);
    // The desktop's preference as the portal told it last.
    DesktopPreference desktop() const { return desktop_; }
    // Applies a preference of the desktop (as a SettingChanged does).
    void desktopChanged(DesktopPreference preference);
    // Decides again from the choice, the desktop, the car's place and the time.
    void update();

    QMenu* menu() const { return menu_; }
    QAction* action(LightingChoice choice) const;

private:
    void buildMenu();
    void retitle();
    void watchDesktop();
    std::optional<Place> carPlace() const;

    MainView& view_;
    TForm1& form_;
    LightingChoice choice_ = kLightingDefault;
    DesktopPreference desktop_ = DesktopPreference::None;
    std::optional<Place> lastPlace_;
    std::unique_ptr<DesktopColourScheme> portal_;
    QSocketNotifier* portalWatch_ = nullptr;
    QTimer* clock_ = nullptr;
    QMenu* menu_ = nullptr;
    std::array<QAction*, 4> actions_{};
};

}  // namespace sectavel::qt
