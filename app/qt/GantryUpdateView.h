#pragma once

// "Update gantries…": asks for the countries, fetches their sections from an Overpass API server
// and folds them into the rows the user has, on a thread of its own while a progress box (which
// can cancel) shows what has come, then, on the window's thread, puts the rows into settings.ini
// in one linear save (the window thread is the file's one writer, so that a journal record written
// meanwhile is not lost), has the window model search them from
// its next pass, and tells what was found. The window keeps running throughout: a drive in
// progress goes on.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Texts.h"
#include "platform/HttpClient.h"
#include "gantries/osm/GantryUpdate.h"

class QProgressDialog;
class QTimer;
class QWidget;

namespace sectavel {
class TForm1;
}

namespace sectavel::qt {

class GantryUpdateView : public QObject {
public:
    using ClientMaker = std::function<std::unique_ptr<HttpClient>()>;
    GantryUpdateView(TForm1& form, QWidget* window, ClientMaker makeClient);
    ~GantryUpdateView() override;  // cancels a running update and waits for its thread

    // The menu item: asks for the countries (those of the last update, else the locale's), then starts.
    void ask();
    // Starts an update of these countries (ISO codes); nothing when one is running.
    void start(std::vector<std::string> areas);
    bool running() const { return worker_.joinable(); }
    void cancel();

    QProgressDialog* progressBox() const { return progress_; }
    // Called on the window's thread when an update has ended and its box has been answered.
    std::function<void()> onFinished;

private:
    struct Shared {
        std::atomic<bool> cancelled{false};
        std::mutex mutex;
        std::condition_variable wake;
        // Under mutex: what the progress box shows, and the end.
        std::string area;
        std::uint64_t bytes = 0;
        std::size_t sections = 0;
        long waitSeconds = 0;
        std::optional<osm::FetchedRows> fetched;
        std::optional<osm::PreparedRows> prepared;
        std::optional<osm::UpdateFailure> failure;
        std::string failureDetail;
    };
    void showProgress();
    void finish();
    std::string pick(const TextPair& text) const;

    TForm1& form_;
    QPointer<QWidget> window_;
    ClientMaker makeClient_;
    std::shared_ptr<Shared> shared_;
    std::vector<std::string> areas_;
    std::thread worker_;
    QProgressDialog* progress_ = nullptr;
    QTimer* poll_ = nullptr;
};

}  // namespace sectavel::qt
