// The session of one running editor: it guards the work across the ends of a
// run. At the start it offers what an abnormally ended run left, starts
// autosaving into this run's recovery file and opens the draft named at
// start; at the end it keeps or drops the recovery file and empties the
// temporary pictures.
#pragma once

#include <QObject>

#include <memory>
#include <string>

namespace tphcq {

class Autosave;
class Editor;
class RecoveryStore;

class Session {
public:
    explicit Session(Editor& editor);
    // Ends as a normal close would, when end() was not called.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Once the window shows. Recovered work stays what the user has: a draft
    // named at start then waits for another start.
    void start(const std::string& draftPath = {});
    // The editor ends. Ended from outside (a logout, a kill request),
    // unsaved work is kept in the recovery file for the next start; ended by
    // the user, the question before closing has settled it.
    void end(bool terminated);
    Autosave* autosave() const { return autosave_.get(); }
    // The settings file changed: the autosave period follows at once.
    void readSettings();

private:
    Editor& editor_;
    // Autosave results arrive on the writer's thread and are told on the
    // thread this lives on.
    QObject context_;
    std::unique_ptr<RecoveryStore> recovery_;
    std::unique_ptr<Autosave> autosave_;
    bool ended_ = false;
};

}  // namespace tphcq
