// The parameter panel: number boxes, step buttons, radio pairs and presets, and
// what reaches the control record and the control file.

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "form_fixture.h"
#include "fs/kemdra_error.h"

namespace {

class Panel : public FormTest {
  protected:
    // An empty position file is enough, as the panel tests only need project 7 to be listed and
    // opened. An ASSERT that fails in here leaves open() alone; the calling test goes on.
    void open(const NumberFormat& format = NumberFormat('.', ',')) {
        root.writeFile("In/7/0.txt", "");
        build(format);
        openProject("7");
        ASSERT_TRUE(form->textBox1->isEnabled());
    }
    QLineEdit* box(const char* name) const { return find<QLineEdit>(name); }
    // Types the text over the box's content, key by key.
    void type(const char* name, const QString& text) {
        // Goes through real key events, so the box's handler sees each text on the way, starting
        // with the empty one: typing "600.7" also passes "6" and "600.". setText, used elsewhere,
        // gives the final text in one change.
        QLineEdit* b = box(name);
        b->setFocus();
        b->selectAll();
        QTest::keyClick(b, Qt::Key_Backspace);
        QTest::keyClicks(b, text);
    }
    // Reads the file from disk, not the state in memory. When it is missing or does not have
    // twelve lines, the text returned makes the comparison fail readably instead of indexing past
    // the end.
    std::string slot(int n) const {
        const auto lines = controlFile(7);
        return lines.size() == 12 ? lines[size_t(n)] : "no control file";
    }
};

struct StepCase {
    const char* name;
    const char* box;
    const char* start;    // set as the operator would type it ("" keeps the default)
    const char* buttons;  // names of the buttons pressed, in order, separated by blanks
    const char* shown;    // the box's text afterwards
    int slot;
    std::int32_t value;  // in state().arrVar and in the control file
};

class Steps : public Panel, public ::testing::WithParamInterface<StepCase> {};

TEST_P(Steps, StepButtonsSetTheBoxTheSlotAndTheControlFile) {
    const StepCase& c = GetParam();
    open();
    // The start text is set in one go, then the buttons are clicked in the order given, so
    // "button7 button7" from 50 goes through 0 to -50.
    if (*c.start) box(c.box)->setText(QString::fromUtf8(c.start));
    for (const QString& b : QString::fromUtf8(c.buttons).split(' ', Qt::SkipEmptyParts))
        click(b.toUtf8().constData());
    EXPECT_EQ(box(c.box)->text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(state().arrVar[size_t(c.slot)], c.value);
    EXPECT_EQ(slot(c.slot), std::to_string(c.value));
    EXPECT_TRUE(sink.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Steps,
    ::testing::Values(
        StepCase{"VelocityUp", "textBox1", "", "button2", "1600", 1, 1600},
        StepCase{"VelocityDownTwice", "textBox1", "", "button3 button3", "1300", 1, 1300},
        StepCase{"StepUpAndDown", "textBox2", "", "button4 button4 button5", "55", 2, 55},
        StepCase{"FractionKeptInTheBoxTruncatedInTheSlot", "textBox3", "600.7", "button8", "650.7",
                 5, 650},
        StepCase{"WidthBelowZeroIsNotBounded", "textBox3", "50", "button7 button7", "-50", 5, -50},
        StepCase{"HeightDown", "textBox4", "", "button9", "400", 6, 400},
        StepCase{"HeightUp", "textBox4", "", "button11", "500", 6, 500},
        StepCase{"ReferenceLine", "textBox5", "", "button12 button12 button10", "300", 7, 300},
        StepCase{"ExaggerationDownFromOneStaysOne", "textBox6", "", "button13", "1", 8, 1},
        StepCase{"ExaggerationDownFromTwo", "textBox6", "2", "button13", "1", 8, 1},
        StepCase{"ExaggerationDownFromAHalf", "textBox6", "0.5", "button13", "-0.5", 8, 0},
        StepCase{"ExaggerationUpFromMinusOneReachesZero", "textBox6", "-1", "button15", "0", 8, 0},
        StepCase{"ExaggerationDownFromZeroGoesNegative", "textBox6", "0", "button13", "-1", 8, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Panel, TypedValuesAreTruncatedIntoTheirSlotsAtOnce) {
    open();
    type("textBox3", "600.7");
    EXPECT_EQ(slot(5), "600");
    // Truncation is towards zero: -50.7 gives -50, where rounding down would give -51, and -0.5
    // gives a plain "0" without a sign.
    type("textBox1", "-50.7");
    EXPECT_EQ(slot(1), "-50");
    type("textBox2", "-0.5");
    EXPECT_EQ(slot(2), "0");
    type("textBox4", "1,234");  // group separators are read
    EXPECT_EQ(slot(6), "1234");
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(Panel, ExaggerationShowsItsGeneralFormAsItIsTyped) {
    open();
    type("textBox6", "02");
    EXPECT_EQ(box("textBox6")->text(), "2");
    EXPECT_EQ(slot(8), "2");
    // "2." reads as 2 and is written back as "2", so the separator is gone at once, and the cursor
    // has to stay behind the digit.
    QTest::keyClicks(box("textBox6"), ".");
    EXPECT_EQ(box("textBox6")->text(), "2") << "a trailing separator vanishes";
    EXPECT_EQ(box("textBox6")->cursorPosition(), 1);
    type("textBox6", "+3");
    EXPECT_EQ(box("textBox6")->text(), "3");
    // The point alone is no number and has to stay in the box, or the following 5 would give "5"
    // and not "0.5".
    type("textBox6", ".5");
    EXPECT_EQ(box("textBox6")->text(), "0.5");
    EXPECT_EQ(slot(8), "0");
    // Typing in front of a leading zero keeps the cursor where the operator is.
    box("textBox6")->setText("5");
    box("textBox6")->setCursorPosition(0);
    QTest::keyClicks(box("textBox6"), "0");
    EXPECT_EQ(box("textBox6")->text(), "5");
    EXPECT_EQ(box("textBox6")->cursorPosition(), 0);
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(Panel, TextThatIsNoNumberIsShownBesideTheBoxAndChangesNothing) {
    open();
    // Taken before the first bad text, so that each round of the loop can show that the control
    // file is still the same line for line.
    const auto before = controlFile(7);
    type("textBox1", "-");  // the operator retypes the value
    // The last text, "1.2.3", stays in the box and is the one that the step button and the save
    // meet below.
    for (const char* text : {"", "-", "1e", "abc", "1.2.3"}) {
        box("textBox1")->setText(QString::fromUtf8(text));
        EXPECT_TRUE(box("textBox1")->property("invalid").toBool()) << text;
        EXPECT_TRUE(box("textBox1")->toolTip().contains("V, m/s")) << text;
        EXPECT_EQ(state().arrVar[Slot::Velocity], 1500) << text;
        EXPECT_EQ(controlFile(7), before) << text;
    }
    EXPECT_TRUE(sink.boxes.empty()) << "no message box while typing";

    // A step button on such a text changes nothing and says why.
    click("button2");
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_TRUE(sink.boxes[0].text.contains("is not a number"));
    EXPECT_EQ(box("textBox1")->text(), "1.2.3");
    EXPECT_EQ(state().arrVar[Slot::Velocity], 1500);

    // So does a save: no presets file is written.
    trigger("saveToolStripMenuItem");
    EXPECT_EQ(sink.boxes.size(), 2u);
    // A single unreadable box stops the whole save before anything is written, so no half-filled
    // presets file can appear.
    EXPECT_FALSE(QFileInfo::exists(paths.presetsFile()));

    type("textBox1", "1700");
    EXPECT_FALSE(box("textBox1")->property("invalid").toBool());
    EXPECT_TRUE(box("textBox1")->toolTip().isEmpty());
    EXPECT_EQ(slot(1), "1700");
}

TEST_F(Panel, AValueBeyondTheIntegerRangeLeavesTheSlotAlone) {
    open();
    box("textBox1")->setText("3000000000");
    EXPECT_TRUE(box("textBox1")->property("invalid").toBool());
    EXPECT_TRUE(box("textBox1")->toolTip().contains("2147483647"));
    EXPECT_EQ(slot(1), "1500");
    EXPECT_TRUE(sink.boxes.empty());

    // Still 47 below the limit of 2147483647, so it is accepted. The step of 100 would make
    // 2147483700, and the click must be refused instead of wrapping round.
    box("textBox1")->setText("2147483600");
    EXPECT_EQ(slot(1), "2147483600");
    click("button2");
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_TRUE(sink.boxes[0].text.contains("2147483647"));
    EXPECT_EQ(slot(1), "2147483600");
    EXPECT_EQ(state().arrVar[Slot::Velocity], 2147483600);
}

TEST_F(Panel, EachRadioPairLeavesItsSlotAtTheCheckedButton) {
    open();
    struct Case {
        const char* click;
        int slot;
        const char* value;
    };
    // The first click of each pair goes to the button that is not checked at the start, since slot
    // 3 begins at 0 and slot 11 at 1.
    for (const Case& c :
         {Case{"radioButton2", 3, "1"}, Case{"radioButton1", 3, "0"}, Case{"radioButton4", 11, "0"},
          Case{"radioButton3", 11, "1"}, Case{"radioButton4", 11, "0"}}) {
        click(c.click);
        EXPECT_TRUE(find<QRadioButton>(c.click)->isChecked()) << c.click;
        EXPECT_EQ(slot(c.slot), c.value) << c.click;
    }
    EXPECT_EQ(slot(3), "0") << "the two pairs are independent";
}

TEST_F(Panel, ARadioPairEndsAtTheNewButtonWhicheverReportsFirst) {
    open();
    auto moveCheck = [&](QRadioButton* to) {
        // Checking one button of the pair unchecks the other, so both are silenced. The handlers
        // do not run by themselves and can be called below in a chosen order.
        const QSignalBlocker a(form->radioButton1), b(form->radioButton2);
        to->setChecked(true);
    };
    // Toolkits differ in which button of the pair reports first.
    moveCheck(form->radioButton2);
    form->radioButton2_CheckedChanged();
    form->radioButton1_CheckedChanged();
    EXPECT_EQ(slot(3), "1");
    moveCheck(form->radioButton1);
    form->radioButton1_CheckedChanged();
    form->radioButton2_CheckedChanged();
    EXPECT_EQ(slot(3), "0");
    // Here the button that lost its check reports first, while in the two moves above the newly
    // checked one did. The slot must follow the checked button, not the last caller.
    moveCheck(form->radioButton2);
    form->radioButton1_CheckedChanged();
    form->radioButton2_CheckedChanged();
    EXPECT_EQ(slot(3), "1");
}

TEST_F(Panel, Save1ThenLoad1BringsTheBoxesBackInGeneralForm) {
    open();
    const char* boxes[] = {"textBox1", "textBox2", "textBox3", "textBox4", "textBox5", "textBox6"};
    const char* saved[] = {"1600", "40", "800.25", "500", "300", "2"};
    for (int i = 0; i < 6; ++i) box(boxes[i])->setText(saved[i]);
    trigger("saveToolStripMenuItem");
    // The first six lines are preset 1, the last six preset 2. No file existed before, so preset 2
    // is filled with the start values.
    EXPECT_EQ(support::readLines(paths.presetsFile()),
              (std::vector<std::string>{"1600", "40", "800.25", "500", "300", "2", "1500", "50",
                                        "600", "450", "250", "1"}));
    for (int i = 0; i < 6; ++i) box(boxes[i])->setText("7");
    // Equal in value to the saved 1600 but written differently; loading still has to bring back
    // the plain "1600".
    box("textBox1")->setText("+1600.0");
    trigger("loadToolStripMenuItem");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(box(boxes[i])->text(), saved[i]) << boxes[i];
    // Loading passes through the boxes into the slots, so 800.25 from the preset arrives in the
    // control file as 800.
    EXPECT_EQ(controlFile(7), (std::vector<std::string>{"7", "1600", "40", "0", "0", "800", "500",
                                                        "300", "2", "0", "1", "1"}));
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(Panel, ASaveKeepsTheOtherPresetAsTheFileHoldsIt) {
    open();
    root.writeFile("Project/!Conf/Conf.txt",
                   "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n");
    trigger("save2ToolStripMenuItem");
    EXPECT_EQ(support::readLines(paths.presetsFile()),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "1500", "50", "600", "450",
                                        "250", "1"}));
    trigger("loadToolStripMenuItem");
    EXPECT_EQ(box("textBox6")->text(), "6");
}

TEST_F(Panel, LoadWithTheBoxesAlreadyMatchingWritesNothing) {
    open();
    trigger("saveToolStripMenuItem");
    // The file is removed to serve as a detector: any write during the load would bring it back.
    ASSERT_TRUE(QFile::remove(paths.controlFile(7)));
    trigger("loadToolStripMenuItem");
    EXPECT_FALSE(QFileInfo::exists(paths.controlFile(7)))
        << "no box changed, so nothing was written";

    // One differing entry changes its box alone, and the file follows.
    root.writeFile("Project/!Conf/Conf.txt", "1500\r\n50\r\n600\r\n450\r\n250\r\n3\r\n");
    trigger("loadToolStripMenuItem");
    EXPECT_EQ(box("textBox6")->text(), "3");
    EXPECT_EQ(slot(8), "3");
    // A short file gives 0 to the second preset.
    trigger("load2ToolStripMenuItem");
    EXPECT_EQ(box("textBox1")->text(), "0");
    EXPECT_EQ(slot(1), "0");
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(Panel, LoadWithoutAPresetsFileFailsAndTheBoxesStay) {
    open();
    trigger("load2ToolStripMenuItem");
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_TRUE(sink.boxes[0].text.contains(displayPath(paths.presetsFile())));
    EXPECT_EQ(box("textBox1")->text(), "1500");
}

TEST_F(Panel, ACommaLocaleReadsAndWritesWithItsSeparator) {
    open(NumberFormat(',', ' '));
    type("textBox3", "600,7");
    EXPECT_EQ(slot(5), "600");
    // The step has to read and write with the same separator: 600,7 plus 50 becomes 650,7.
    click("button8");
    EXPECT_EQ(box("textBox3")->text(), "650,7");
    EXPECT_EQ(slot(5), "650");
    box("textBox6")->setText("0,5");
    EXPECT_EQ(box("textBox6")->text(), "0,5");
    EXPECT_EQ(slot(8), "0");
    type("textBox1", "1.5");
    EXPECT_TRUE(box("textBox1")->property("invalid").toBool()) << "a point is no separator here";
    // The box must hold a number again before the save, which would otherwise be refused because
    // of "1.5".
    type("textBox1", "1500");
    trigger("saveToolStripMenuItem");
    EXPECT_EQ(support::readLines(paths.presetsFile())[2], "650,7");
    EXPECT_EQ(support::readLines(paths.presetsFile())[5], "0,5");
    box("textBox3")->setText("1");
    trigger("loadToolStripMenuItem");
    EXPECT_EQ(box("textBox3")->text(), "650,7");
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(Panel, ButtonsActBeforeAnyProjectAndOpeningOneWritesTheirValues) {
    build();
    click("button2");
    click("radioButton2");
    EXPECT_EQ(form->textBox1->text(), "1600");
    EXPECT_EQ(state().arrVar[Slot::Velocity], 1600);
    EXPECT_EQ(state().arrVar[Slot::Placement], 1);
    EXPECT_TRUE(sink.boxes.empty()) << "nothing to write to yet, and nothing to complain about";
    // With no control folder there is nowhere to store a step, so the values live in arrVar alone
    // until opening a project writes them out.
    EXPECT_FALSE(QFileInfo::exists(paths.cntr()));
    root.writeFile("In/7/0.txt", "");
    openProject("7");
    EXPECT_EQ(slot(1), "1600");
    EXPECT_EQ(slot(3), "1");

    // After Exit the control folder is there: the buttons write project 7's file.
    trigger("MenuItem6");
    click("button3");
    click("button3");
    // "Exit" kept project number 7 and the velocity of 1600, so two steps down arrive in 7.txt as
    // 1400.
    EXPECT_EQ(slot(1), "1400");
}

// When the control file cannot be written, a step button reports it and the
// box and the slot keep the same value: the next Generate must draw with the
// value the operator sees.
TEST_F(Panel, AStepThatCannotBeStoredLeavesTheBoxAndTheSlotAlike) {
    open();
    click("button2");
    ASSERT_EQ(form->textBox1->text(), "1600");
    // Without its folder the control file cannot be written, so the next click fails after the new
    // value has been worked out.
    ASSERT_TRUE(QDir(paths.cntr()).removeRecursively());
    click("button2");
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_TRUE(sink.boxes[0].text.contains(displayPath(paths.controlFile(7))))
        << sink.boxes[0].text.toStdString();
    EXPECT_EQ(form->textBox1->text(), "1600");
    EXPECT_EQ(state().arrVar[Slot::Velocity], 1600);

    // With the folder back, the same click goes through as usual.
    QDir().mkpath(paths.cntr());
    // The result is 1700 and not 1800, which shows that the failed click left no step behind in
    // the box or the slot.
    click("button2");
    EXPECT_EQ(form->textBox1->text(), "1700");
    EXPECT_EQ(state().arrVar[Slot::Velocity], 1700);
    EXPECT_EQ(slot(1), "1700");
}

// A click writes the control file once, with the stepped value.
TEST_F(Panel, AStepWritesTheControlFileOnce) {
    open();
    // Begins watching after open(), so the writes made while opening the project are not counted.
    support::StepWatch watch;
    click("button8");
    // Counts renames onto the control file's path as completed writes. Setting the box and storing
    // the slot could each cause one, and the click must end with a single one.
    int renames = 0;
    for (const auto& s : watch.seen)
        renames += s.step == filesteps::Step::Rename && s.path == paths.controlFile(7);
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(slot(5), "650");
}

}  // namespace
