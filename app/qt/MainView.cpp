#include "app/qt/MainView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStyleOptionMenuItem>
#include <QPixmap>
#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

#include "app/Texts.h"
#include "app/qt/AboutView.h"
#include "app/qt/GantryUpdateView.h"
#include "platform/linux/CurlHttpClient.h"
#include "app/qt/Layout.h"
#include "app/qt/LimitPad.h"
#include "app/qt/LightingControl.h"
#include "app/qt/PictureWidget.h"
#include "lighting/WindowPalette.h"

namespace sectavel::qt {

namespace {

QString fromModel(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QColor colourOf(Rgb rgb) { return QColor(rgb.r, rgb.g, rgb.b); }

// A shape drawn behind the elements: a rounded or plain rectangle with a thin outline.
class ShapeWidget : public QWidget {
public:
    ShapeWidget(QWidget* parent, QColor fill, bool rounded) : QWidget(parent), fill_(fill), rounded_(rounded) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColours(QColor fill, QColor outline) {
        if (fill == fill_ && outline == outline_) return;
        fill_ = fill;
        outline_ = outline;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(fill_);
        painter.setPen(QPen(outline_, 1));
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (rounded_) {
            const double radius = std::min(box.width(), box.height()) / 4.0;
            painter.drawRoundedRect(box, radius, radius);
        } else {
            painter.drawRect(box);
        }
    }

private:
    QColor fill_;
    QColor outline_ = Qt::black;
    bool rounded_;
};

// The signal bar: a progress bar as the style draws it, each look (value, size, pixel ratio,
// enabled and active) drawn once and kept, since the style's gradients cost more than the bar
// is worth at every monitor pass (at a large scale, work handed to Qt's drawing threads).
class SignalBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal ratio = devicePixelRatioF();
        const auto key = std::make_tuple(value(), width(), height(), ratio, isEnabled(), isActiveWindow());
        auto found = looks_.find(key);
        if (found == looks_.end()) {
            if (looks_.size() >= kLooksKept) looks_.clear();  // a few figures come back pass after pass
            QPixmap look((QSizeF(size()) * ratio).toSize());
            look.setDevicePixelRatio(ratio);
            look.fill(Qt::transparent);
            QStylePainter painter(&look, this);
            QStyleOptionProgressBar option;
            initStyleOption(&option);
            painter.drawControl(QStyle::CE_ProgressBar, option);
            painter.end();
            found = looks_.emplace(key, look).first;
        }
        QPainter(this).drawPixmap(QPointF(0, 0), found->second);
    }
    void changeEvent(QEvent* event) override {
        // Day or night: the looks kept were drawn in the other colours.
        if (event->type() == QEvent::PaletteChange) looks_.clear();
        QProgressBar::changeEvent(event);
    }

private:
    static constexpr std::size_t kLooksKept = 12;
    std::map<std::tuple<int, int, int, qreal, bool, bool>, QPixmap> looks_;
};

// A panel that tells a tap on it.
class TapPanel : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onTap;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (onTap) onTap();
        QWidget::mousePressEvent(event);
    }
};

// Menus a finger hits: each item at least `minimumHeight` pixels tall; Alt alone reaches the menu
// bar, as F10 does.
class TouchMenuStyle : public QProxyStyle {
public:
    std::function<int()> minimumHeight;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize wanted = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        const bool separator = item && item->menuItemType == QStyleOptionMenuItem::Separator;
        if ((type == CT_MenuItem || type == CT_MenuBarItem) && !separator && minimumHeight)
            wanted.setHeight(std::max(wanted.height(), minimumHeight()));
        return wanted;
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// A caption with the key that chooses it with Alt (or in an open menu) marked: the first
// occurrence of `key` in it. The caption's text itself stays as it is.
QString withKey(const QString& caption, QChar key) {
    QString marked = caption;
    marked.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const auto at = marked.indexOf(key);
    if (at >= 0) marked.insert(at, QLatin1Char('&'));
    return marked;
}

// A label that wraps in a box of its own size: its text shrinks until every line fits the box, so
// that the last line of a long text (a banner's) is never cut.
void fitWrappedText(QLabel* label, const FontSpec& wanted, double scale) {
    QFont font = scaledFont(wanted, scale);
    const int smallest = std::max(1, font.pixelSize() / 2);
    while (font.pixelSize() > smallest) {
        const QFontMetrics metrics(font);
        const QRect needed = metrics.boundingRect(QRect(0, 0, label->width(), 100000),
                                                  static_cast<int>(label->alignment()) | Qt::TextWordWrap, label->text());
        if (needed.height() <= label->height() && needed.width() <= label->width()) break;
        font.setPixelSize(font.pixelSize() - 1);
    }
    label->setFont(font);
}

// The window's own colours for the scheme: by night a dark palette for the menu bar, its menus and
// the signal bar; by day the desktop's.
QPalette schemePalette(Scheme scheme) {
    if (scheme == Scheme::Day) return QPalette();
    const WindowPalette& night = windowPalette(Scheme::Night);
    QPalette palette;
    const QColor window = colourOf(night.background), text = colourOf(night.caption), box = colourOf(night.infoBox);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Base, box);
        palette.setColor(group, QPalette::AlternateBase, box);
        palette.setColor(group, QPalette::Button, box);
        palette.setColor(group, QPalette::Light, colourOf(night.outline));
        palette.setColor(group, QPalette::Midlight, colourOf(night.outline));
        palette.setColor(group, QPalette::Mid, box);
        palette.setColor(group, QPalette::Dark, window);
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
        const QColor ink = group == QPalette::Disabled ? text.darker(170) : text;
        palette.setColor(group, QPalette::WindowText, ink);
        palette.setColor(group, QPalette::Text, ink);
        palette.setColor(group, QPalette::ButtonText, ink);
        palette.setColor(group, QPalette::Highlight, colourOf(night.averageBox).lighter(250));
        palette.setColor(group, QPalette::HighlightedText, text.lighter(120));
    }
    return palette;
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

}  // namespace

MainView::MainView(TForm1& form, double scale) : form_(form), scale_(scale), windowScale_(scale) {
    setWindowTitle(QString::fromUtf8(kMainCaption));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* central = new QWidget(this);
    central->setAutoFillBackground(true);
    QPalette palette = central->palette();
    palette.setColor(QPalette::Window, kWindowColour);
    central->setPalette(palette);
    setCentralWidget(central);
    canvas_ = new QWidget(central);
    canvas_->setObjectName(QStringLiteral("canvas"));
    canvas_->setAutoFillBackground(true);
    canvas_->setPalette(palette);

    buildWidgets();
    buildMenus();
    bindKeys();
    recolours_.push_back([this, central] {
        setPalette(schemePalette(scheme_));
        for (QWidget* back : {central, canvas_}) {
            QPalette own = back->palette();
            own.setColor(QPalette::Window, colourOf(windowPalette(scheme_).background));
            back->setPalette(own);
        }
    });
    bindTimer(form_.Timer1, [this] { form_.Timer1Timer(); });
    bindTimer(form_.Timer2, [this] { form_.Timer2Timer(); });
    about_ = std::make_unique<AboutView>(form_.Form2, this);
    form_.setWindowGeometry(this);
    for (const auto& [element, redraw] : redraw_) redraw();
    // The desktop's preference or the driver's choice, read before the window is first shown.
    lighting_ = new LightingControl(*this, form_);
    for (const auto& recolour : recolours_) recolour();
    layOut();
    if (firstFocus_) firstFocus_->setFocus();
}

MainView::~MainView() {
    finish();
    form_.setWindowGeometry(nullptr);
    for (Element* element : form_.elements()) element->setObserver(nullptr);
}

void MainView::finish() {
    if (finished_) return;
    finished_ = true;
    // An update under way is cancelled and its thread ended; its rows were not written.
    delete gantryUpdate_;
    gantryUpdate_ = nullptr;
    // The timers stop first: FormDestroy may wait for the receiver, serving its hand-offs.
    for (const auto& [element, qtimer] : timers_) qtimer->stop();
    form_.FormDestroy();
}

// ---------------------------------------------------------------------------------------------
// The elements' widgets

void MainView::buildWidgets() {
    std::map<std::string, Element*> byName;
    for (Element* element : form_.elements()) byName[element->name()] = element;

    for (const LayoutEntry& entry : mainWindowLayout()) {
        const auto found = byName.find(entry.name);
        Element* element = found == byName.end() ? nullptr : found->second;
        QWidget* parent = entry.inside ? widgets_.at(entry.inside) : canvas_;
        QWidget* made = nullptr;
        switch (entry.kind) {
            case Kind::RoundedShape:
            case Kind::Shape: made = makeShape(entry, parent); break;
            case Kind::Label: made = makeLabel(entry, static_cast<Label&>(*element), parent); break;
            case Kind::Picture:
            case Kind::PictureButton: made = makePicture(entry, static_cast<Picture&>(*element), parent); break;
            case Kind::EditBox: made = makeEditBox(entry, static_cast<EditBox&>(*element), parent); break;
            case Kind::ProgressBar:
                made = makeProgressBar(entry, static_cast<ProgressBar&>(*element), parent);
                break;
            case Kind::Panel: made = makePanel(entry, static_cast<Panel&>(*element), parent); break;
        }
        made->setObjectName(QString::fromLatin1(entry.name));
        widgets_[entry.name] = made;
        if (entry.firstFocus) firstFocus_ = made;
        if (element) element->setObserver(this);
    }
}

// Lays a widget out in its box of the table at the scale.
void MainView::placeInBox(QWidget* widget, const LayoutEntry& entry) {
    layouts_.push_back([this, widget, name = entry.name] {
        const LayoutEntry& at = entryOf(name);
        widget->setGeometry(scaledRect(at.left, at.top, at.width, at.height, scale_));
    });
}

QWidget* MainView::makeShape(const LayoutEntry& entry, QWidget* parent) {
    auto* shape = new ShapeWidget(parent, entry.colour, entry.kind == Kind::RoundedShape);
    recolours_.push_back([this, shape, at = &entry] {
        const WindowPalette& palette = windowPalette(scheme_);
        const auto role = roleOfElement(at->name);
        shape->setColours(role ? colourOf(palette.colour(*role)) : at->colour, colourOf(palette.outline));
    });
    placeInBox(shape, entry);
    return shape;
}

QWidget* MainView::makeLabel(const LayoutEntry& entry, Label& model, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(entry.alignment);
    label->setWordWrap(entry.wordWrap);
    redraw_[&model] = [this, label, &model, name = entry.name] {
        const LayoutEntry* at = &entryOf(name);
        label->setText(fromModel(model.text()).remove(QLatin1Char('\r')));
        // The program colours only the average (fresh or greyed); the scheme gives the colours.
        const auto role = roleOfElement(at->name);
        setTextColour(label, role ? colourOf(labelColour(windowPalette(scheme_), *role, model.color()))
                                  : (model.color() == kBlack ? at->colour : colourOf(model.color())));
        label->setVisible(model.visible());
        if (!at->fixed) label->adjustSize();
        if (at->fixed && at->wordWrap) fitWrappedText(label, at->font, scale_);
    };
    recolours_.push_back(redraw_[&model]);
    layouts_.push_back([this, label, name = entry.name] {
        const LayoutEntry* at = &entryOf(name);
        label->setFont(scaledFont(at->font, scale_));
        label->setGeometry(scaledRect(at->left, at->top, at->width, at->height, scale_));
        if (!at->fixed) label->adjustSize();
        if (at->fixed && at->wordWrap) fitWrappedText(label, at->font, scale_);
    });
    return label;
}

QWidget* MainView::makePicture(const LayoutEntry& entry, Picture& model, QWidget* parent) {
    auto* picture = new PictureWidget(parent);
    recolours_.push_back([this, picture] { picture->setOpacity(windowPalette(scheme_).pictureOpacity); });
    redraw_[&model] = [picture, &model, at = &entry] {
        picture->setPicture(fromModel(model.imageName().empty() && at->picture ? std::string(at->picture)
                                                                               : model.imageName()));
        picture->setVisible(model.visible());
    };
    if (entry.kind == Kind::PictureButton) {
        picture->onDown = [this, &model] { form_.buttonDown(model); };
        picture->onUp = [this, &model] { form_.buttonUp(model); };
        picture->onClick = [this, &model] { runCommand([this, &model] { form_.clickButton(model); }); };
        picture->makeButton();
    }
    placeInBox(picture, entry);
    return picture;
}

QWidget* MainView::makeEditBox(const LayoutEntry& entry, EditBox& model, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setAlignment(Qt::AlignCenter);
    box->setFrame(entry.framed);
    box->setTextMargins(0, 0, 0, 0);
    // Whole numbers only: a letter typed (Alt+M on a keyboard without the menu's key) never lands here.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), box));
    if (!entry.framed) {  // inside a picture (the road sign): the picture shows through
        QPalette clear = box->palette();
        clear.setColor(QPalette::Base, Qt::transparent);
        box->setPalette(clear);
    }
    redraw_[&model] = [box, &model] {
        const QString text = fromModel(model.text());
        if (box->text() != text) box->setText(text);
        box->setVisible(model.visible());
        box->setEnabled(model.enabled());
    };
    recolours_.push_back([this, box, at = &entry] {
        const auto role = roleOfElement(at->name);
        if (!role) return;
        const WindowPalette& colours = windowPalette(scheme_);
        QPalette palette = box->palette();
        // A box inside a picture (the road sign) stays see-through, by day and by night.
        palette.setColor(QPalette::Base, at->framed ? colourOf(colours.colour(*role)) : QColor(Qt::transparent));
        palette.setColor(QPalette::Text, colourOf(*role == ColourRole::LimitBox ? colours.limitText : colours.caption));
        box->setPalette(palette);
    });
    connect(box, &QLineEdit::textEdited, this, [&model](const QString& text) { model.setText(text.toStdString()); });
    // A tap on the road sign opens the pad that sets the limit with a finger.
    if (&model == &form_.maxspeed) box->installEventFilter(this);
    layouts_.push_back([this, box, name = entry.name] {
        const LayoutEntry& at = entryOf(name);
        box->setGeometry(scaledRect(at.left, at.top, at.width, at.height, scale_));
        box->setFont(scaledFont(at.font, scale_));
    });
    return box;
}

QWidget* MainView::makeProgressBar(const LayoutEntry& entry, ProgressBar& model, QWidget* parent) {
    auto* bar = new SignalBar(parent);
    bar->setOrientation(Qt::Vertical);
    bar->setTextVisible(false);
    bar->setRange(model.min(), model.max());
    redraw_[&model] = [bar, &model] {
        bar->setValue(model.position());
        bar->setVisible(model.visible());
    };
    placeInBox(bar, entry);
    return bar;
}

// The banner's panel: where it stands comes from the model (it slides), its fill from the table.
QWidget* MainView::makePanel(const LayoutEntry& entry, Panel& model, QWidget* parent) {
    auto* panel = new TapPanel(parent);
    if (&model == &form_.notice) panel->onTap = [this] { runCommand([this] { form_.noticeTapped(); }); };
    panel->setAutoFillBackground(true);
    recolours_.push_back([this, panel, at = &entry] {
        const auto role = roleOfElement(at->name);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, role ? colourOf(windowPalette(scheme_).colour(*role)) : at->colour);
        panel->setPalette(palette);
    });
    redraw_[&model] = [this, panel, &model] {
        panel->setGeometry(scaledRect(model.left(), model.top(), model.width(), model.height(), scale_));
        panel->setVisible(model.visible());
        panel->raise();
    };
    layouts_.push_back(redraw_[&model]);
    return panel;
}

void MainView::buildMenus() {
    struct Entry {
        const char* menu;
        MenuItem* item;  // nothing: a separator
        bool checkable;
        char key;        // chooses the item in an open menu
    };
    const Entry entries[] = {
        {"Menu", &form_.MenuItem3, true, 'A'},     {"Menu", &form_.MenuItem6, false, 'b'},
        {"Menu", &form_.MenuItem5, false, 'S'},    {"Menu", nullptr, false, 0},
        {"Menu", &form_.MenuItem2, false, 'E'},    {"Log", &form_.MenuItem10, false, 'S'},
        {"Log", &form_.MenuItem11, false, 'C'},    {"Log", &form_.MenuItem8, false, 'R'},
        {"Log", nullptr, false, 0},                {"Log", &form_.MenuItem12, false, 't'},
        {"options", &form_.MenuItem14, true, 'K'}, {"options", &form_.MenuItem18, true, 'A'},
        {"options", &form_.MenuItem15, true, 'P'}, {"options", &form_.MenuItem17, true, 'E'},
    };
    menuStyle_ = new TouchMenuStyle;
    menuStyle_->setParent(this);
    static_cast<TouchMenuStyle*>(menuStyle_)->minimumHeight = [this] { return menuItemHeight(); };
    menuBar()->setStyle(menuStyle_);
    std::map<std::string, QMenu*> menus;
    for (const Entry& entry : entries) {
        QMenu*& menu = menus[entry.menu];
        if (!menu) {
            const QString caption = QString::fromLatin1(entry.menu);
            menu = menuBar()->addMenu(withKey(caption, caption.front()));
            menu->setStyle(menuStyle_);
            menus_.push_back(menu);
        }
        if (!entry.item) {
            menu->addSeparator();
            continue;
        }
        MenuItem& item = *entry.item;
        QAction* action = menu->addAction(QString());
        action->setObjectName(QString::fromStdString(item.name()));
        action->setCheckable(entry.checkable);
        menuKeys_[&item] = QLatin1Char(entry.key);
        redraw_[&item] = [this, action, &item] {
            // Auto Search holds no check mark of its own: its mark is the blue LED.
            action->setChecked(&item == &form_.MenuItem3 ? form_.Image2.visible() : item.checked());
            action->setVisible(item.visible());
            action->setEnabled(item.enabled());
            action->setText(menuText(item));
        };
        // The model flips the check marks it owns; Qt's own toggle is put back in step afterwards.
        connect(action, &QAction::triggered, this, [this, &item] {
            runCommand([this, &item] { form_.chooseMenuItem(item); });
            if (redraw_.count(&item)) redraw_[&item]();
        });
        actions_[&item] = action;
        item.setObserver(this);
    }
    // "Update gantries…": the window's own command, in the driver's language.
    QMenu* options = menus.at("options");
    options->addSeparator();
    updateGantries_ = options->addAction(QString());
    updateGantries_->setObjectName(QStringLiteral("UpdateGantries"));
    gantryUpdate_ = new GantryUpdateView(form_, this, [] {
        return std::make_unique<CurlHttpClient>(osm::updateUserAgent("sectavel"));
    });
    connect(updateGantries_, &QAction::triggered, this, [this] {
        if (gantryUpdate_) gantryUpdate_->ask();
    });
    // The items whose text tells the language or a choice follow the flags they tell.
    const auto previousLanguage = redraw_[&form_.MenuItem17];
    redraw_[&form_.MenuItem17] = [this, previousLanguage] {
        previousLanguage();
        updateGantries_->setText(withKey(QString::fromUtf8(texts::kUpdateGantriesMenu.pick(form_.englishOn())),
                                         form_.englishOn() ? QLatin1Char('U') : QLatin1Char('g')));
        for (MenuItem* item : {&form_.MenuItem2, &form_.MenuItem14, &form_.MenuItem18})
            if (const QAction* shown = action(*item); shown && shown->text() != menuText(*item)) redraw_[item]();
        fitMenus();
    };
    const auto previousLed = redraw_[&form_.Image2];
    redraw_[&form_.Image2] = [this, previousLed] {
        previousLed();
        if (QAction* autoSearch = action(form_.MenuItem3)) autoSearch->setChecked(form_.Image2.visible());
    };
    layouts_.push_back([this] { fitMenus(); });
    // F10 opens the first menu, as Alt does.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
        if (!menuBar()->actions().isEmpty()) {
            menuBar()->setFocus(Qt::ShortcutFocusReason);
            menuBar()->setActiveAction(menuBar()->actions().front());
        }
    });
}

// The text of a menu item: its caption with its key marked and, after a tab, the choice in force
// where the caption names two, or what it means where it is not in the driver's language.
QString MainView::menuText(const MenuItem& item) const {
    const bool english = form_.englishOn();
    QString text = withKey(fromModel(item.caption()), menuKeys_.count(&item) ? menuKeys_.at(&item) : QChar());
    std::string beside;
    if (&item == &form_.MenuItem14)
        beside = (form_.MenuItem14.checked() ? texts::kUnitMph : texts::kUnitKmh).pick(english);
    if (&item == &form_.MenuItem17) beside = texts::kLanguageInForce.pick(english);
    if (&item == &form_.MenuItem18)
        beside = (form_.MenuItem18.checked() ? texts::kAlarmInForceOn : texts::kAlarmInForceOff).pick(english);
    if (&item == &form_.MenuItem2) beside = texts::kExitMeaning.pick(english);
    if (!beside.empty()) text += QLatin1Char('\t') + QString::fromUtf8(beside.c_str());
    return text;
}

// Menu items as tall as a finger at the scale, yet a whole menu within the screen's height.
int MainView::menuItemHeight() const {
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const int screenHeight = shown ? shown->availableGeometry().height() : 480;
    return std::min(scaled(kMenuBarHeight, scale_), screenHeight / 9);
}

// The menus' font at the scale, made smaller where a menu would be wider than the screen (its
// texts would be cut) or taller than it.
void MainView::fitMenus() {
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize room = shown ? shown->availableGeometry().size() : QSize(800, 480);
    // The width a menu needs in a font: its widest caption, the room for the check mark and the
    // tab's gap, the choice beside it.
    const auto widthNeeded = [](const QMenu* menu, const QFont& font) {
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const QAction* item : menu->actions()) {
            QString text = item->text();
            text.remove(QLatin1Char('&'));
            widest = std::max(widest, metrics.horizontalAdvance(text.section(QLatin1Char('\t'), 0, 0)) +
                                          metrics.horizontalAdvance(text.section(QLatin1Char('\t'), 1)) +
                                          6 * metrics.height());
        }
        return widest;
    };
    QFont font = scaledFont({Face::Tahoma, 11, false}, scale_);
    font.setPixelSize(std::min(font.pixelSize(), menuItemHeight() * 2 / 3));
    for (; font.pixelSize() > 8; font.setPixelSize(font.pixelSize() - 1)) {
        int widest = 0;
        for (const QMenu* menu : menus_) widest = std::max(widest, widthNeeded(menu, font));
        if (widest <= room.width()) break;
    }
    for (QMenu* menu : menus_) {
        menu->setFont(font);
        // As wide as its texts need: the style would otherwise cut a long one in its middle.
        menu->setMinimumWidth(std::min(widthNeeded(menu, font), room.width()));
    }
    menuBar()->setFont(font);
    menuBar()->setFixedHeight(scaled(kMenuBarHeight, scale_));
}

void MainView::bindKeys() {
    // Tab goes through the boxes, then the buttons in the order they stand.
    QWidget* previous = nullptr;
    for (const char* name : {"comport", "maxspeed", "start_bt", "stop_bt", "close_bt", "savepos_bt"}) {
        QWidget* next = widget(name);
        if (previous && next) setTabOrder(previous, next);
        if (next) previous = next;
    }
    // A key for each button, wherever the keyboard is: F5 START, F6 STOP, F7 save position,
    // Ctrl+Q exit.
    const std::pair<QKeySequence, Picture*> keys[] = {
        {QKeySequence(Qt::Key_F5), &form_.start_bt},
        {QKeySequence(Qt::Key_F6), &form_.stop_bt},
        {QKeySequence(Qt::Key_F7), &form_.savepos_bt},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), &form_.close_bt},
    };
    for (const auto& [key, button] : keys) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setObjectName(QString::fromStdString("key_" + button->name()));
        connect(shortcut, &QShortcut::activated, this,
                [this, button = button] { runCommand([this, button] { form_.clickButton(*button); }); });
    }
}

void MainView::bindTimer(Timer& element, std::function<void()> handler) {
    auto* qtimer = new QTimer(this);
    qtimer->setObjectName(QString::fromStdString(element.name()));
    qtimer->setTimerType(Qt::PreciseTimer);
    connect(qtimer, &QTimer::timeout, this, std::move(handler));
    redraw_[&element] = [qtimer, &element] {
        qtimer->setInterval(static_cast<int>(element.interval()));
        if (element.enabled() != qtimer->isActive()) element.enabled() ? qtimer->start() : qtimer->stop();
    };
    timers_[&element] = qtimer;
    element.setObserver(this);
}

void MainView::setScheme(Scheme scheme) {
    if (scheme == scheme_) return;
    scheme_ = scheme;
    for (const auto& recolour : recolours_) recolour();
}

void MainView::alsoRedraw(const Element& element, std::function<void()> redraw) {
    auto previous = redraw_[&element];
    redraw_[&element] = [previous = std::move(previous), redraw = std::move(redraw)] {
        if (previous) previous();
        redraw();
    };
}

void MainView::elementChanged(const Element& element) {
    const auto found = redraw_.find(&element);
    if (found != redraw_.end()) found->second();
}

void MainView::runCommand(const std::function<void()>& command) {
    if (finished_) return;
    command();
    if (form_.terminated() && !endRequested_) {
        close();
        return;
    }
    // While a source runs no edit box keeps the keyboard: a key meant for the window (a menu's,
    // START's) never types into the port or the limit.
    if (form_.GpsRunning && qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        if (QWidget* start = widget("start_bt")) start->setFocus(Qt::OtherFocusReason);
    }
}

void MainView::pressStart() {
    runCommand([this] { form_.start_btClick(); });
}

void MainView::bringForward() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------------------------------------
// Scale, full screen, place

void MainView::setScale(double scale) {
    scale_ = std::max(0.5, scale);
    if (!fullScreen_) windowScale_ = scale_;
    layOut();
}

const LayoutEntry& MainView::entryOf(const char* name) const {
    return *layoutEntry(QLatin1String(name), arrangement_);
}

void MainView::layOut() {
    for (const auto& layout : layouts_) layout();
    const QSize client = clientSize(arrangement_);
    canvas_->resize(scaled(client.width(), scale_), scaled(client.height(), scale_));
    about_->setScale(scale_);
    if (!fullScreen_) {
        setFixedSize(canvas_->width(), canvas_->height() + menuBar()->height());
    }
    placeCanvas();
}

void MainView::placeCanvas() {
    QWidget* central = centralWidget();
    canvas_->move(std::max(0, (central->width() - canvas_->width()) / 2),
                  std::max(0, (central->height() - canvas_->height()) / 2));
}

void MainView::setFullScreenMode(bool on) {
    if (on == fullScreen_) return;
    fullScreen_ = on;
    if (on) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The whole screen also where no window manager does it (a car's kiosk session).
        if (const QScreen* shown = screen()) setGeometry(shown->geometry());
        showFullScreen();
    } else {
        showNormal();
        scale_ = windowScale_;
        arrangement_ = Arrangement::Landscape;
        layOut();
    }
}

void MainView::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (fullScreen_) {
        // A standing screen gets the standing arrangement; then the largest scale at which the
        // whole window, menu bar included, fits the screen.
        const Arrangement wanted = height() > width() ? Arrangement::Portrait : Arrangement::Landscape;
        const QSize client = clientSize(wanted);
        const double fit = std::min(static_cast<double>(width()) / client.width(),
                                    static_cast<double>(height()) / (client.height() + kMenuBarHeight));
        if (std::abs(fit - scale_) > 1e-9 || wanted != arrangement_) {
            scale_ = fit;
            arrangement_ = wanted;
            for (const auto& layout : layouts_) layout();
            canvas_->resize(scaled(client.width(), scale_), scaled(client.height(), scale_));
            about_->setScale(scale_);
            for (const auto& [element, redraw] : redraw_) redraw();  // the banner's panel, the labels' fit
        }
    }
    placeCanvas();
}

std::optional<WindowBounds> MainView::mainWindowBounds() const {
    const QRect place = geometry();
    return WindowBounds{place.x(), place.y(), place.width(), place.height()};
}

// ---------------------------------------------------------------------------------------------
// Activation and the end

bool MainView::event(QEvent* event) {
    if (!finished_) {
        if (event->type() == QEvent::WindowActivate) form_.FormActivate();
        if (event->type() == QEvent::WindowDeactivate) form_.FormDeactivate();
    }
    return QMainWindow::event(event);
}

bool MainView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget("maxspeed") && event->type() == QEvent::MouseButtonRelease && !finished_ &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        openLimitPad();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainView::openLimitPad() {
    const auto chosen = LimitPad::ask(this, form_.maxspeed.text(), form_.englishOn(), scale_);
    if (chosen) form_.maxspeed.setText(*chosen);
    // The keyboard goes back where a drive wants it: nowhere in a box while a source runs.
    if (form_.GpsRunning) {
        if (QWidget* start = widget("start_bt")) start->setFocus(Qt::OtherFocusReason);
    }
}

void MainView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F11) {
        setFullScreenMode(!fullScreen_);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainView::closeEvent(QCloseEvent* event) {
    event->accept();
    about_->hide();
    if (endRequested_) return;
    endRequested_ = true;
    if (onEndRequested) onEndRequested();
}

QWidget* MainView::widget(const std::string& elementName) const {
    const auto found = widgets_.find(elementName);
    return found == widgets_.end() ? nullptr : found->second;
}

QAction* MainView::action(const MenuItem& item) const {
    const auto found = actions_.find(&item);
    return found == actions_.end() ? nullptr : found->second;
}

QTimer* MainView::timer(const Timer& element) const {
    const auto found = timers_.find(&element);
    return found == timers_.end() ? nullptr : found->second;
}

}  // namespace sectavel::qt
