#include "app/qt/GantryUpdateView.h"

#include <QInputDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>

#include "app/MainWindow.h"
#include "app/qt/Layout.h"
#include "app/qt/MainView.h"
#include "common/ControlText.h"
#include "settings/SettingsFile.h"

namespace sectavel::qt {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

const TextPair& failureText(osm::UpdateFailure failure) {
    switch (failure) {
    case osm::UpdateFailure::NoConnection: return texts::kUpdateNoConnection;
    case osm::UpdateFailure::TimedOut: return texts::kUpdateTimedOut;
    case osm::UpdateFailure::TooLarge: return texts::kUpdateTooLarge;
    case osm::UpdateFailure::Truncated: return texts::kUpdateTruncated;
    case osm::UpdateFailure::Insecure: return texts::kUpdateInsecure;
    case osm::UpdateFailure::Busy: return texts::kUpdateBusy;
    case osm::UpdateFailure::Refused: return texts::kUpdateRefused;
    case osm::UpdateFailure::Malformed: return texts::kUpdateMalformed;
    case osm::UpdateFailure::Cancelled: return texts::kUpdateCancelled;
    case osm::UpdateFailure::Unavailable: return texts::kUpdateNoHttp;
    case osm::UpdateFailure::NotHttp: return texts::kUpdateNotHttp;
    }
    return texts::kUpdateRefused;
}

// "2026-03-01T10:00:00Z" as "2026-03-01".
std::string dataDateText(const std::string& date) {
    if (date.size() < 10) return date.empty() ? "?" : date;
    return date.substr(0, 10);
}

// The boxes' face at the main window's scale, their buttons big enough for a finger.
constexpr FontSpec kBoxFont{Face::Tahoma, 13, false};

double windowScale(QWidget* window) {
    const auto* view = dynamic_cast<const MainView*>(window);
    return view ? view->scale() : 1.0;
}

}  // namespace

GantryUpdateView::GantryUpdateView(TForm1& form, QWidget* window, ClientMaker makeClient)
    : QObject(window), form_(form), window_(window), makeClient_(std::move(makeClient)) {}

GantryUpdateView::~GantryUpdateView() {
    if (shared_) {
        shared_->cancelled = true;
        shared_->wake.notify_all();
    }
    if (worker_.joinable()) worker_.join();
}

std::string GantryUpdateView::pick(const TextPair& text) const { return text.pick(form_.englishOn()); }

void GantryUpdateView::ask() {
    const double scale = windowScale(window_);
    if (running()) return;
    const std::filesystem::path settings = form_.settingsPath();
    std::vector<std::string> areas = osm::readLastUpdate(settings).areas;
    if (areas.empty())
        if (const auto area = osm::areaOfLocaleName(QLocale().name().toStdString())) areas.push_back(*area);
    if (areas.empty()) areas.push_back("IT");

    QInputDialog dialog(window_);
    dialog.setFont(scaledFont(kBoxFont, scale));
    dialog.setWindowTitle(fromUtf8(pick(texts::kUpdateGantriesCaption)));
    dialog.setLabelText(fromUtf8(pick(texts::kUpdateGantriesAsk)));
    dialog.setTextValue(QString::fromStdString(joined(areas)));
    dialog.setCancelButtonText(fromUtf8(pick(texts::kUpdateGantriesCancel)));
    // The question broken into lines at the window's width, not a box wider than the window.
    if (auto* label = dialog.findChild<QLabel*>()) {
        label->setWordWrap(true);
        if (window_) label->setFixedWidth(window_->width() * 4 / 5);
    }
    for (auto* button : dialog.findChildren<QPushButton*>())
        button->setStyleSheet(QStringLiteral("padding: %1px %2px").arg(scaled(5, scale)).arg(scaled(12, scale)));
    if (dialog.exec() != QDialog::Accepted) return;

    std::vector<std::string> chosen;
    for (const QString& word : dialog.textValue().split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts)) {
        const auto code = osm::parseAreaCode(word.toStdString());
        if (!code) {
            std::string text = pick(texts::kUpdateGantriesBadArea);
            text.replace(text.find("%1"), 2, word.toStdString());
            form_.platform().dialogs.message(pick(texts::kUpdateGantriesCaption), text, Buttons::Ok);
            return;
        }
        if (std::find(chosen.begin(), chosen.end(), *code) == chosen.end()) chosen.push_back(*code);
    }
    if (!chosen.empty()) start(std::move(chosen));
}

void GantryUpdateView::start(std::vector<std::string> areas) {
    if (running() || areas.empty()) return;
    areas_ = std::move(areas);
    shared_ = std::make_shared<Shared>();

    osm::UpdateOptions options;
    options.areas = areas_;
    options.servers = osm::configuredServers(form_.settingsPath());

    progress_ = new QProgressDialog(window_);
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    progress_->setWindowTitle(fromUtf8(pick(texts::kUpdateGantriesCaption)));
    std::string asking = pick(texts::kUpdateGantriesAsking);
    asking.replace(asking.find("%1"), 2, joined(areas_));
    progress_->setLabelText(fromUtf8(asking));
    // A button a finger can hit, as the message boxes have.
    auto* cancelButton = new QPushButton(fromUtf8(pick(texts::kUpdateGantriesCancel)));
    progress_->setCancelButton(cancelButton);
    progress_->setRange(0, 0);
    progress_->setMinimumDuration(0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setWindowModality(Qt::WindowModal);
    const double scale = windowScale(window_);
    progress_->setFont(scaledFont(kBoxFont, scale));
    // The dialog places its button at the button's own size: padding makes that finger-sized.
    cancelButton->setStyleSheet(QStringLiteral("padding: %1px %2px").arg(scaled(5, scale)).arg(scaled(12, scale)));
    progress_->setMinimumWidth(window_ ? window_->width() * 9 / 10 : 0);
    connect(progress_, &QProgressDialog::canceled, this, [this] { cancel(); });
    progress_->open();

    poll_ = new QTimer(this);
    poll_->setInterval(100);
    connect(poll_, &QTimer::timeout, this, [this] { showProgress(); });
    poll_->start();

    // The thread holds its own share of the state and its own client: it never touches the window.
    std::shared_ptr<Shared> shared = shared_;
    std::shared_ptr<HttpClient> client(makeClient_());
    QPointer<GantryUpdateView> self(this);
    const std::filesystem::path settingsFile = form_.settingsPath();
    worker_ = std::thread([shared, client, options, self, settingsFile] {
        osm::UpdateObserver observer;
        observer.received = [shared](const std::string& area, std::uint64_t bytes) {
            const std::lock_guard lock(shared->mutex);
            shared->area = area;
            shared->bytes = bytes;
            shared->waitSeconds = 0;
            return !shared->cancelled;
        };
        observer.imported = [shared](const std::string& area, std::size_t sections) {
            const std::lock_guard lock(shared->mutex);
            shared->area = area;
            shared->sections += sections;
        };
        observer.wait = [shared](std::chrono::seconds wait) {
            std::unique_lock lock(shared->mutex);
            shared->waitSeconds = static_cast<long>(wait.count());
            shared->wake.wait_for(lock, wait, [&] { return shared->cancelled.load(); });
            shared->waitSeconds = 0;
            return !shared->cancelled;
        };
        std::optional<osm::FetchedRows> fetched;
        std::optional<osm::PreparedRows> prepared;
        std::optional<osm::UpdateFailure> failure;
        std::string detail;
        try {
            fetched = osm::fetchGantryRows(*client, options, observer);
            prepared = osm::prepareGantryRows(settingsFile, *fetched, [shared] { return shared->cancelled.load(); });
        } catch (const osm::UpdateError& e) {
            failure = e.failure();
            detail = escapeControlCharacters(e.what());
        } catch (const std::exception& e) {
            failure = osm::UpdateFailure::Malformed;
            detail = escapeControlCharacters(e.what());
        } catch (...) {
            failure = osm::UpdateFailure::Malformed;
        }
        {
            const std::lock_guard lock(shared->mutex);
            shared->fetched = std::move(fetched);
            shared->prepared = std::move(prepared);
            shared->failure = failure;
            shared->failureDetail = detail;
        }
        // Back to the window's thread; dropped when the view is gone.
        QMetaObject::invokeMethod(self.data(), [self] { if (self) self->finish(); }, Qt::QueuedConnection);
    });
}

void GantryUpdateView::cancel() {
    if (!shared_) return;
    shared_->cancelled = true;
    shared_->wake.notify_all();
}

void GantryUpdateView::showProgress() {
    if (!progress_ || !shared_) return;
    std::string line;
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->waitSeconds > 0) {
            line = pick(texts::kUpdateGantriesWaiting);
            line.replace(line.find("%1"), 2, std::to_string(shared_->waitSeconds));
        } else if (!shared_->area.empty()) {
            line = pick(texts::kUpdateGantriesReceived);
            line.replace(line.find("%1"), 2, shared_->area);
            const double bytes = static_cast<double>(shared_->bytes);
            const QString amount = bytes < 1e6 ? QLocale().toString(bytes / 1e3, 'f', 0) + QStringLiteral(" kB")
                                               : QLocale().toString(bytes / 1e6, 'f', 1) + QStringLiteral(" MB");
            line.replace(line.find("%2"), 2, amount.toStdString());
            if (shared_->sections > 0) {
                std::string sections = pick(texts::kUpdateGantriesSections);
                sections.replace(sections.find("%1"), 2, shared_->area);
                sections.replace(sections.find("%2"), 2, std::to_string(shared_->sections));
                line += "\n" + sections;
            }
        }
    }
    if (!line.empty()) progress_->setLabelText(fromUtf8(line));
}

void GantryUpdateView::finish() {
    if (worker_.joinable()) worker_.join();
    if (poll_) {
        poll_->stop();
        poll_->deleteLater();
        poll_ = nullptr;
    }
    if (progress_) {
        progress_->close();
        progress_ = nullptr;
    }
    const std::shared_ptr<Shared> shared = std::move(shared_);
    const std::string caption = pick(texts::kUpdateGantriesCaption);
    std::string text;
    if (shared->failure || !shared->fetched || !shared->prepared) {
        const osm::UpdateFailure failure = shared->failure.value_or(osm::UpdateFailure::Malformed);
        text = pick(failureText(failure));
        if (failure != osm::UpdateFailure::Cancelled) text += "\n\n" + shared->failureDetail;
        text += "\n" + pick(texts::kUpdateGantriesUnchanged);
    } else {
        const osm::FetchedRows& fetched = *shared->fetched;
        try {
            const osm::StoredRows stored = osm::storeGantryRows(form_.settingsPath(), *shared->prepared, areas_, osm::utcNowText());
            form_.reloadGantryRows();
            std::size_t sections = 0;
            for (const osm::AreaFound& area : fetched.areas) sections += area.sections;
            text = pick(texts::kUpdateGantriesDone);
            text.replace(text.find("%1"), 2, std::to_string(sections));
            text.replace(text.find("%2"), 2, std::to_string(stored.update.added));
            text.replace(text.find("%3"), 2, dataDateText(fetched.dataDate));
            if (stored.folded > 0) {
                std::string folded = pick(texts::kUpdateGantriesFolded);
                folded.replace(folded.find("%1"), 2, std::to_string(stored.folded));
                text += "\n" + folded;
            }
            text += "\n\n" + std::string(texts::kOpenStreetMapCredit);
        } catch (const SettingsWriteError& e) {
            text = texts::cannotSave(form_.englishOn(), e.path(), e.errorNumber()) + "\n" + pick(texts::kUpdateGantriesUnchanged);
        } catch (const std::exception& e) {
            // Nothing from an update ends the window: a drive in progress goes on.
            text = pick(texts::kUpdateGantriesNotStored) + "\n\n" + escapeControlCharacters(e.what()) + "\n" +
                   pick(texts::kUpdateGantriesUnchanged);
        }
    }
    form_.platform().dialogs.message(caption, text, Buttons::Ok);
    if (onFinished) onFinished();
}

}  // namespace sectavel::qt
