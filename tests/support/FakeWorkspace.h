/*
 * Lets a test run code that drives a Workspace without a real one. The test sets the fields, the
 * query overrides return them, and each command adds an entry to `calls`, so both the choice and
 * the order of commands can be compared. Closing and saving also change the fields, so later
 * queries see their effect.
 */
#pragma once

#include "engine/storage/EngineDraft.h"
#include "widgets/Workspace.h"

#include <QStringList>

/// Stands in for the work area: records the commands and answers from its fields.
class FakeWorkspace : public Workspace
{
public:
    // The full arguments of a newWork() call, since `calls` keeps only the name.
    struct NewWork
    {
        QString name;
        int width;
        int height;
        int ppi;
    };

    QStringList calls;
    QList<NewWork> made;
    bool tab = false;
    bool closeSucceeds = true;
    // Neither this nor `book` is owned: reset() drops the pointers and deletes nothing.
    EngineWork *work = nullptr;
    QObject *book = nullptr;
    bool teamBook = false;
    /// The work in front has no document file yet; saving does not change that here.
    bool untitled = false;
    /// The work in front has unsaved changes; a save that succeeds clears them.
    bool modified = false;
    bool saveSucceeds = true;

    // Repeats the initial values of the fields, so a new field needs a line here too, or its value
    // carries over into the next test.
    void reset()
    {
        calls.clear();
        made.clear();
        tab = false;
        closeSucceeds = true;
        work = nullptr;
        book = nullptr;
        teamBook = false;
        untitled = false;
        modified = false;
        saveSucceeds = true;
    }

    bool hasCurrentTab() const override { return tab; }
    QObject *currentBook() const override { return book; }
    EngineWork *currentWork() const override { return work; }
    bool isTeamBook(QObject *) const override { return teamBook; }
    bool isCurrentUntitled() const override { return untitled; }
    bool isCurrentModified() const override { return modified; }
    void newWork(const QString &name, int width, int height, int ppi) override
    {
        calls << "new " + name;
        made << NewWork{name, width, height, ppi};
    }
    void open() override { calls << "open"; }
    bool closeCurrent() override
    {
        // Recorded before the outcome is looked at, so a refused close shows up as well and leaves
        // `tab` as it was.
        calls << "close";
        if (closeSucceeds)
            tab = false;
        return closeSucceeds;
    }
    bool saveCurrent() override
    {
        calls << "save";
        if (saveSucceeds)
            modified = false;
        return saveSucceeds;
    }
    // Succeeds whatever `saveSucceeds` says, and leaves `modified` and `untitled` alone, unlike
    // saveCurrent().
    bool saveCurrentAs() override
    {
        calls << "save as";
        return true;
    }
    void importPicture() override { calls << "import"; }
    void exportAs(const QString &format) override { calls << "export " + format; }
    // A null draft is accepted and recorded as "draft none".
    void openDraft(EngineDraft *draft) override { calls << (draft ? "draft " + draft->name() : QString("draft none")); }
    void openFile(const QString &path) override { calls << "file " + path; }
    void playBack() override { calls << "play back"; }
};
