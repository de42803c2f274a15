/*
 * Drives a real window for the tests: it clicks widgets, triggers menu actions by object name,
 * waits for the window to go idle and reduces its state to strings and lists that compare easily.
 * A test fills the temporary folders, calls build and then uses the gestures, which work through
 * form and so need build first. What the window shows or starts is recorded in sink and launcher,
 * which the destructor checks at the end.
 */
#include "form_fixture.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include "window/checked_list_box.h"
#include "window/picture_box.h"

// An '&' is skipped and the character after it is copied unexamined, so "&File" gives "File" and
// "&&" gives one '&'. The second bounds test covers a lone '&' at the end, which is dropped.
QString shownText(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) ++i;
        if (i < text.size()) out += text[i];
    }
    return out;
}

FormTest::FormTest() = default;
FormTest::~FormTest() {
    // The window shows every message box and starts every outside program on
    // its own thread, also those a command on the worker thread asks for.
    QThread* const windowThread = QCoreApplication::instance()->thread();
    // The members still exist while the destructor's body runs, so every test on this fixture gets
    // both checks without asking for them.
    for (const auto& box : sink.boxes)
        EXPECT_EQ(box.thread, windowThread)
            << "shown off the window's thread: " << box.text.toStdString();
    for (const auto& start : launcher.starts)
        EXPECT_EQ(start.thread, windowThread)
            << "started off the window's thread: " << start.path.toStdString();
}

void FormTest::build(const NumberFormat& format) {
    form = std::make_unique<Form1>(root.path(), pictures_.path(), launcher, sink, format);
    form->show();
    // A failed ASSERT leaves only this helper; the test that called it carries on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

void settle(Form1& form) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isBusy(); }, 60000))
        << "the command did not come to its end within a minute";
}

void FormTest::click(const char* buttonName) {
    QWidget* button = find<QWidget>(buttonName);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    waitUntilIdle();
}

void FormTest::trigger(const char* actionName) {
    start(actionName);
    waitUntilIdle();
}

void FormTest::start(const char* actionName) {
    QAction* a = action(actionName);
    ASSERT_NE(a, nullptr);
    a->trigger();
}

void FormTest::clickEntry(const QString& text) {
    const auto found = form->checkedListBox1->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    // Scroll before asking for the rectangle: it is given in viewport coordinates, and a row out
    // of view would put the click outside the viewport.
    form->checkedListBox1->scrollToItem(found.first());
    const QRect r = form->checkedListBox1->visualItemRect(found.first());
    QTest::mouseClick(form->checkedListBox1->viewport(), Qt::LeftButton, {}, r.center());
}

void FormTest::doubleClickEntry(const QString& text) {
    const auto found = form->checkedListBox1->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    form->checkedListBox1->scrollToItem(found.first());
    const QRect r = form->checkedListBox1->visualItemRect(found.first());
    QTest::mouseDClick(form->checkedListBox1->viewport(), Qt::LeftButton, {}, r.center());
}

void FormTest::openProject(const QString& entry) {
    // The click returns once the window is idle, so the list is filled before the entry is looked
    // up in it.
    click("button1");
    doubleClickEntry(entry);
}

QStringList FormTest::entries() const {
    QStringList out;
    for (int r = 0; r < form->checkedListBox1->count(); ++r)
        out << form->checkedListBox1->item(r)->text();
    return out;
}

QString FormTest::selectedEntry() const {
    const int r = form->checkedListBox1->selectedRow();
    return r < 0 ? QString() : form->checkedListBox1->entryText(r);
}

std::string FormTest::availability() const {
    std::string out;
    auto add = [&out](const char* name, bool on) {
        if (!out.empty()) out += ' ';
        out += name;
        out += on ? '+' : '-';
    };
    add("Profile", form->button1->isEnabled());
    add("Picture", form->pictureToolStripMenuItem->isEnabled());
    add("Config", form->configToolStripMenuItem->isEnabled());
    int boxesOn = 0;
    // The six boxes are expected to switch together. None enabled gives "Boxes-", six give
    // "Boxes+", and a mixture gives "Boxes?", which matches neither expectation.
    for (QLineEdit* box : {form->textBox1, form->textBox2, form->textBox3, form->textBox4,
                           form->textBox5, form->textBox6})
        boxesOn += box->isEnabled() ? 1 : 0;
    if (boxesOn == 0 || boxesOn == 6)
        add("Boxes", boxesOn == 6);
    else
        out += " Boxes?";
    add("Edit", form->MenuItem3->isEnabled());
    add("Merge", form->MenuItem4->isEnabled());
    add("Move", form->MenuItem5->isEnabled());
    add("Delete", form->deleteSelectedToolStripMenuItem->isEnabled());
    add("List", form->checkedListBox1->isEnabled());
    add("View", form->pictureBox1->isEnabled());
    return out;
}

std::vector<std::string> FormTest::controlFile(int p) const {
    return support::readLines(paths.controlFile(p));
}

std::vector<std::string> FormTest::messages() const {
    std::vector<std::string> out;
    for (const auto& box : sink.boxes) out.push_back(box.text.toStdString());
    return out;
}

void FormTest::writePicture(const QString& path, int width, int height) {
    // Saving an image does not create missing folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path, "BMP")) << path.toStdString();
}
