#pragma once

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/WindowGeometry.h"
#include "app/qt/Layout.h"
#include "elements/WindowElements.h"
#include "lighting/Lighting.h"

class QAction;
class QMenu;
class QStyle;
class QTimer;
class QLabel;

namespace sectavel::qt {

class AboutView;
class GantryUpdateView;
class PictureWidget;
class LightingControl;

// The main window on screen: one widget per element of the window model, each redrawn when its
// element changes, and every click, choice, edit, timer and activation handed to the model's
// handlers. The view decides nothing: the model is the one source of truth.
class MainView : public QMainWindow, public ElementObserver, public WindowGeometry {
public:
    MainView(TForm1& form, double scale);
    ~MainView() override;
    MainView(const MainView&) = delete;
    MainView& operator=(const MainView&) = delete;

    double scale() const { return scale_; }
    Arrangement arrangement() const { return arrangement_; }
    void setScale(double scale);
    // Fills the screen keeping the window's proportions, or goes back to the window (F11).
    void setFullScreenMode(bool on);

    // Presses START as the user does (the --start option).
    void pressStart();
    // Brings the window forward, restored if it was minimised (a second start of the program).
    void bringForward();

    // Called once when the user has asked to leave (close box, "Esci", exit button, a signal):
    // the event loop is to end, after which finish() runs FormDestroy.
    std::function<void()> onEndRequested;
    bool endRequested() const { return endRequested_; }
    // Runs FormDestroy once; the destructor runs it too if nobody did.
    void finish();

    // The widgets, for the program's tests and screenshots.
    QWidget* widget(const std::string& elementName) const;
    QAction* action(const MenuItem& item) const;
    QTimer* timer(const Timer& timer) const;
    AboutView& about() const { return *about_; }
    // "Update gantries…" in the options menu, and the update it runs.
    QAction* updateGantriesAction() const { return updateGantries_; }
    GantryUpdateView* gantryUpdate() const { return gantryUpdate_; }
    QWidget* canvas() const { return canvas_; }

    // Day or night colours (the window's palette; LightingControl decides which).
    void setScheme(Scheme scheme);
    Scheme scheme() const { return scheme_; }
    // Adds to what is redrawn when an element changes (after the view's own redraw).
    void alsoRedraw(const Element& element, std::function<void()> redraw);
    LightingControl* lighting() const { return lighting_; }

    void elementChanged(const Element& element) override;
    std::optional<WindowBounds> mainWindowBounds() const override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildWidgets();
    // One maker per kind of widget: each makes the widget of one entry of the layout table, tells
    // it how to redraw its element and how to lay itself out at the scale.
    QWidget* makeShape(const LayoutEntry& entry, QWidget* parent);
    QWidget* makeLabel(const LayoutEntry& entry, Label& model, QWidget* parent);
    QWidget* makePicture(const LayoutEntry& entry, Picture& model, QWidget* parent);
    QWidget* makeEditBox(const LayoutEntry& entry, EditBox& model, QWidget* parent);
    QWidget* makeProgressBar(const LayoutEntry& entry, ProgressBar& model, QWidget* parent);
    QWidget* makePanel(const LayoutEntry& entry, Panel& model, QWidget* parent);
    void placeInBox(QWidget* widget, const LayoutEntry& entry);
    void buildMenus();
    // The pad that sets the limit with a finger (a tap on the road sign).
    void openLimitPad();
    QString menuText(const MenuItem& item) const;
    int menuItemHeight() const;
    void fitMenus();
    // The keys of the window: Tab's order, and a key for each button.
    void bindKeys();
    void bindTimer(Timer& element, std::function<void()> handler);
    void runCommand(const std::function<void()>& command);
    void layOut();
    // The entry of an element in the arrangement in force.
    const LayoutEntry& entryOf(const char* name) const;
    void placeCanvas();

    TForm1& form_;
    double scale_;
    double windowScale_;  // the scale outside full screen
    bool fullScreen_ = false;
    Arrangement arrangement_ = Arrangement::Landscape;
    bool endRequested_ = false;
    bool finished_ = false;
    QWidget* canvas_ = nullptr;
    QWidget* firstFocus_ = nullptr;  // the edit box that has the keyboard when the window opens
    std::unique_ptr<AboutView> about_;
    std::map<const Element*, std::function<void()>> redraw_;
    std::map<std::string, QWidget*> widgets_;
    std::map<const MenuItem*, QAction*> actions_;
    QAction* updateGantries_ = nullptr;
    std::vector<QMenu*> menus_;
    std::map<const MenuItem*, QChar> menuKeys_;
    QStyle* menuStyle_ = nullptr;  // a child of the window
    GantryUpdateView* gantryUpdate_ = nullptr;  // a child of the window; ended before FormDestroy
    std::map<const Timer*, QTimer*> timers_;
    std::vector<std::function<void()>> layouts_;  // each lays one widget out at the scale
    std::vector<std::function<void()>> recolours_;  // each colours one widget for the scheme
    Scheme scheme_ = Scheme::Day;
    LightingControl* lighting_ = nullptr;  // a child of the window
};

}  // namespace sectavel::qt
