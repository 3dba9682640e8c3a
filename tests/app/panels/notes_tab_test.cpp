// The Notes tab: picking and adding kinds, the turn and size buttons, one undo snapshot per
// edit of the selected note, and the tab drawn with scripted drags and clicks.
#include "app/panels/notes_tab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/commands.h"
#include "side_tab_fixture.h"

namespace qb {
namespace {

using test::add_job;

const Note& note_at(const App& app, NoteSelection sel) {
    return page_by_id(app.job_list, sel.page_id)->notes.at(sel.index);
}

TEST(NotesTab, PickingAndAddingKinds) {
    App app;
    const auto pages = add_job(app, "A", 2);
    app.selected_page = pages[1];

    apply_note_kind_report(app, {NoteKindWord::Pick, "Draft"});
    EXPECT_EQ(app.pending_note, "Draft");
    apply_note_kind_report(app, {NoteKindWord::Pick, "Draft"});  // a second click un-picks
    EXPECT_FALSE(app.pending_note.has_value());
    apply_note_kind_report(app, {NoteKindWord::Pick, "Proof"});
    apply_note_kind_report(app, {NoteKindWord::Pick, "Final"});
    EXPECT_EQ(app.pending_note, "Final");
    EXPECT_TRUE(app.undo_stack.empty());
    EXPECT_FALSE(app.dirty);

    // A double click's first click picks; the double click adds at once.
    apply_note_kind_report(app, {NoteKindWord::Pick, "Urgent"});
    apply_note_kind_report(app, {NoteKindWord::Add, "Urgent"});
    EXPECT_FALSE(app.pending_note.has_value());
    ASSERT_EQ(app.selected_note, (NoteSelection{pages[1], 0}));
    EXPECT_EQ(note_at(app, *app.selected_note).kind, NoteKind::Stamp);
    EXPECT_EQ(note_at(app, *app.selected_note).text, "Urgent");
    EXPECT_EQ(app.undo_stack.size(), 1u);
}

TEST(NotesTab, TheAddButton) {
    App app;
    const auto pages = add_job(app, "A", 1);
    add_note_button_clicked(app);  // nothing pending: a sticky note
    ASSERT_TRUE(app.selected_note.has_value());
    EXPECT_EQ(note_at(app, *app.selected_note).kind, NoteKind::Sticky);
    EXPECT_EQ(note_at(app, *app.selected_note).text, "Note");

    app.pending_note = "Proof";
    add_note_button_clicked(app);
    EXPECT_FALSE(app.pending_note.has_value());
    EXPECT_EQ(note_at(app, *app.selected_note).text, "Proof");
    EXPECT_EQ(page_by_id(app.job_list, pages[0])->notes.size(), 2u);

    // No page to put it on: the pending kind is used up all the same.
    App empty;
    empty.pending_note = "Draft";
    add_note_button_clicked(empty);
    EXPECT_FALSE(empty.pending_note.has_value());
    EXPECT_EQ(empty.status, "There is no page to add the note to.");
    EXPECT_TRUE(empty.undo_stack.empty());
}

TEST(NotesTab, TextRowOnlyForNotesWithText) {
    EXPECT_TRUE(note_has_text(NoteKind::Stamp));
    EXPECT_TRUE(note_has_text(NoteKind::Sticky));
    EXPECT_TRUE(note_has_text(NoteKind::Text));
    EXPECT_FALSE(note_has_text(NoteKind::Rectangle));
    EXPECT_FALSE(note_has_text(NoteKind::Ellipse));
    EXPECT_FALSE(note_has_text(NoteKind::Highlight));
}

TEST(NotesTab, TurnButtonsStayInTheHalfOpenRange) {
    struct Case {
        float angle;
        float step;
        float expected;
    };
    const Case cases[] = {
        {170, 45, -145}, {-180, -45, 135},  {179, 45, -136}, {179, -45, 134}, {-180, 45, -135},
        {135, 45, -180}, {-135, -45, -180}, {0, -45, -45},   {180, 45, -135},  // the drag value's
                                                                               // upper end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(turned_angle(c.angle, c.step), c.expected) << c.angle << " " << c.step;
    }
    float angle = 0;
    for (int i = 0; i < 4; ++i) angle = turned_angle(angle, 45);
    EXPECT_EQ(angle, -180.0f);
    // A fractional angle keeps its fraction, in float arithmetic.
    EXPECT_EQ(turned_angle(179.5f, 45), std::fmod(179.5f + 45 + 180, 360.0f) - 180);
}

TEST(NotesTab, LargerAndSmallerStayWithinTheFieldsLimits) {
    struct Case {
        const char* name;
        float w, h;
        bool larger;
        int times;
        float expected_w, expected_h;
    };
    const Case cases[] = {
        {"larger", 500, 48, true, 1, 550, 48 * 1.1f},
        {"smaller", 550, 100, false, 1, 550 / 1.1f, 100 / 1.1f},
        {"larger to 605 ends at 600", 550, 48, true, 1, 600, 48 * 1.1f},
        {"larger four times from 580", 580, 100, true, 4, 600, 100 * 1.1f * 1.1f * 1.1f * 1.1f},
        {"both sides at the upper limit", 600, 600, true, 1, 600, 600},
        {"both sides at the lower limit", 10, 6, false, 1, 10, 6},
        {"smaller below the limits", 10.5f, 6.3f, false, 1, 10, 6},
        {"smaller from past the range", 700, 700, false, 1, 600, 600},
    };
    for (const Case& c : cases) {
        Note note;
        note.w = c.w;
        note.h = c.h;
        for (int i = 0; i < c.times; ++i) {
            if (c.larger) {
                make_note_larger(note);
            } else {
                make_note_smaller(note);
            }
        }
        EXPECT_FLOAT_EQ(note.w, c.expected_w) << c.name;
        EXPECT_FLOAT_EQ(note.h, c.expected_h) << c.name;
    }
}

// One snapshot per edit: a widget held active over many frames continues its edit; a button
// click, another widget, or anything else changing the document in between starts a new one.
TEST(NotesTab, OneSnapshotPerEdit) {
    App app;
    const auto pages = add_job(app, "A", 1);
    add_note(app, "Rectangle", pages[0], std::nullopt);
    const NoteSelection sel = *app.selected_note;
    std::size_t snapshots = app.undo_stack.size();

    Note edited = note_at(app, sel);
    for (int frame = 0; frame < 120; ++frame) {  // two seconds of dragging the width
        edited.w += 1;
        apply_note_edit(app, edited, 41);
    }
    EXPECT_EQ(note_at(app, sel).w, 160.0f + 120.0f);  // every frame applied
    EXPECT_EQ(app.undo_stack.size(), snapshots + 1);
    undo(app);
    EXPECT_EQ(page_by_id(app.job_list, pages[0])->notes.at(0).w, 160.0f);
    redo(app);

    struct Step {
        const char* name;
        std::uint32_t widget;
        void (*meanwhile)(App&);
        bool new_snapshot;
    };
    const Step steps[] = {
        {"a drag of the height", 42, nullptr, true},
        {"the same drag", 42, nullptr, false},
        {"a button click", 0, nullptr, true},
        {"another button click", 0, nullptr, true},
        {"the height again", 42, nullptr, true},
        {"after a bump elsewhere", 42, [](App& a) { bump(a); }, true},
        {"the same drag", 42, nullptr, false},
    };
    app.selected_note = sel;
    for (const Step& s : steps) {
        if (s.meanwhile) s.meanwhile(app);
        snapshots = app.undo_stack.size();
        edited = note_at(app, sel);
        edited.h += 1;
        apply_note_edit(app, edited, s.widget);
        EXPECT_EQ(app.undo_stack.size(), snapshots + (s.new_snapshot ? 1 : 0)) << s.name;
    }
}

TEST(NotesTab, AGoneNoteClearsTheSelectionQuietly) {
    App app;
    const auto pages = add_job(app, "A", 1);
    add_job(app, "B", 1);
    add_note(app, "Draft", pages[0], std::nullopt);
    ASSERT_NE(selected_note_of(app), nullptr);
    app.status = "Ready";

    app.selected_note->index = 3;  // past the page's notes
    EXPECT_EQ(selected_note_of(app), nullptr);
    EXPECT_FALSE(app.selected_note.has_value());

    app.selected_note = NoteSelection{pages[0], 0};
    app.job_list.jobs.erase(app.job_list.jobs.begin());
    EXPECT_EQ(selected_note_of(app), nullptr);
    EXPECT_FALSE(app.selected_note.has_value());
    EXPECT_EQ(app.status, "Ready");
}

// ---- The tab drawn, with scripted input ----

class NotesTabUi : public testing::SideTabUi {
  protected:
    void SetUp() override {
        SideTabUi::SetUp();
        page_ = add_job(app_, "A", 1).front();
        add_note(app_, "Rectangle", page_, std::nullopt);
        app_.selected_tab = SideTab::Notes;
        rest();
    }
    const Note& note() const { return note_at(app_, *app_.selected_note); }
    std::uint64_t page_ = 0;
};

TEST_F(NotesTabUi, ADragOfTheWidthIsOneEdit) {
    const std::size_t snapshots = app_.undo_stack.size();
    const float w = note().w;
    drag(at("Width"), 60.0f, 12);
    EXPECT_GT(note().w, w + 20.0f);
    EXPECT_EQ(app_.undo_stack.size(), snapshots + 1);
    const float after_first = note().w;
    rest(30);  // long enough not to make a double click
    drag(at("Width"), -30.0f, 6);
    EXPECT_LT(note().w, after_first);
    EXPECT_EQ(app_.undo_stack.size(), snapshots + 2);
    undo(app_);
    app_.selected_note = NoteSelection{page_, 0};
    EXPECT_EQ(note().w, after_first);
}

TEST_F(NotesTabUi, ButtonsEditAndDelete) {
    Note& stored = app_.job_list.jobs[0].pages[0].notes[0];
    stored.angle = 170;
    stored.w = 550;
    stored.h = 100;
    rest();
    std::size_t snapshots = app_.undo_stack.size();
    click("+45");
    EXPECT_EQ(note().angle, -145.0f);
    click("Larger");  // 605 would pass the Width field's 600
    EXPECT_EQ(note().w, 600.0f);
    EXPECT_EQ(note().h, 100 * 1.1f);
    EXPECT_EQ(app_.undo_stack.size(), snapshots + 2);
    // The end state holds: drawing alone never edits the note.
    const std::uint64_t generation = app_.generation;
    rest(5);
    EXPECT_EQ(note().w, 600.0f);
    EXPECT_EQ(app_.generation, generation);

    // At the limits the buttons change nothing and take no snapshot.
    app_.job_list.jobs[0].pages[0].notes[0].h = 600;
    rest();
    snapshots = app_.undo_stack.size();
    click("Larger");
    EXPECT_EQ(note().w, 600.0f);
    EXPECT_EQ(note().h, 600.0f);
    EXPECT_EQ(app_.undo_stack.size(), snapshots);
    Note& small = app_.job_list.jobs[0].pages[0].notes[0];
    small.w = 10;
    small.h = 6;
    rest();
    click("Smaller");
    EXPECT_EQ(note().w, 10.0f);
    EXPECT_EQ(note().h, 6.0f);
    EXPECT_EQ(app_.undo_stack.size(), snapshots);

    // A typed width past the range ends at the limit.
    type_into("Width", "900");
    EXPECT_EQ(note().w, 600.0f);

    // A stored width past the range is shown as it is until the user changes it.
    app_.job_list.jobs[0].pages[0].notes[0].w = 700;
    const std::uint64_t before_rest = app_.generation;
    rest(5);
    EXPECT_EQ(note().w, 700.0f);
    EXPECT_EQ(app_.generation, before_rest);

    click("Delete note");
    EXPECT_FALSE(app_.selected_note.has_value());
    EXPECT_TRUE(page_by_id(app_.job_list, page_)->notes.empty());
}

TEST_F(NotesTabUi, ClickAndDoubleClickInTheKindList) {
    app_.selected_page = page_;
    click("Draft");
    EXPECT_EQ(app_.pending_note, "Draft");
    click("Draft");
    EXPECT_FALSE(app_.pending_note.has_value());
    // Two clicks in quick succession: picked, then added at once.
    const ImVec2 urgent = at("Urgent");
    frame(urgent);
    frame(urgent, true);
    frame(urgent);
    frame(urgent, true);
    frame(urgent);
    EXPECT_FALSE(app_.pending_note.has_value());
    EXPECT_EQ(note().text, "Urgent");
}

}  // namespace
}  // namespace qb
