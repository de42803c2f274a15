#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "test_support.h"
#include "window/form1.h"

// Waits while the window runs a long command on its worker thread, turning the
// event loop, so that the command's end has been shown; fails the test when it
// takes longer than a minute.
void settle(Form1& form);

// A real Form1 over a temporary work root and a temporary picture folder, with
// recording fakes for the message boxes and the outside programs.
class FormTest : public ::testing::Test {
  protected:
    FormTest();
    ~FormTest() override;

    // Builds and shows the window; tests prepare the folders first.
    void build(const NumberFormat& format = NumberFormat('.', ','));

    template <class T>
    T* find(const char* name) const {
        T* found = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QAction* action(const char* name) const { return find<QAction>(name); }
    // The window's flags and records, kept by its workflow.
    const WorkflowState& state() const { return form->workflow().state(); }

    // The operator's gestures. A gesture that starts a long command waits until
    // the command has come to its end and the window shows what it left.
    void click(const char* buttonName);
    void trigger(const char* actionName);
    // Triggers the entry and leaves its command running.
    void start(const char* actionName);
    // Waits until no long command runs (the window's event loop turns meanwhile).
    void waitUntilIdle() { settle(*form); }
    // Double-clicks the entry with this text where it stands in the list.
    void doubleClickEntry(const QString& text);
    void clickEntry(const QString& text);
    // "Profile", then a double-click on the project's entry.
    void openProject(const QString& entry);

    QStringList entries() const;
    QString selectedEntry() const;
    // Which controls and entries are available, as "Profile+ Picture- ...".
    std::string availability() const;
    // The control file of project p as twelve texts ("" when missing).
    std::vector<std::string> controlFile(int p) const;
    std::vector<std::string> messages() const;

    QString picturesPath() const { return pictures_.path(); }
    // Writes a picture of that size in one colour.
    static void writePicture(const QString& path, int width, int height);

    support::WorkRoot root;
    WorkPaths paths{root.path()};
    support::RecordingSink sink;
    support::RecordingLauncher launcher;
    std::unique_ptr<Form1> form;

  private:
    QTemporaryDir pictures_;
};

// The text a menu title or entry shows: the '&' before its underlined letter
// is drawn as the underline, "&&" as one '&'.
QString shownText(const QString& text);

using support::positionAt;
