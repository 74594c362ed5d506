// Headless window controls.
#include "base/controls.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/textutil.h"

namespace fs = std::filesystem;

namespace hm {

// A control is usable only when it and every container up the chain to the window are enabled, so
// disabling a frame takes its children out of use without touching their own enabled flags.
bool Control::usable() const {
    for (const Control* c = this; c; c = c->container)
        if (!c->enabled) return false;
    return true;
}
// The same walk up the containers as usable, over the visible flags.
bool Control::shown() const {
    for (const Control* c = this; c; c = c->container)
        if (!c->visible) return false;
    return true;
}
// Both setters notify the view only when the flag really changes, so setting the same value
// repeatedly sends nothing.
void Control::setEnabled(bool on) { if (enabled != on) { enabled = on; changed(); } }
void Control::setVisible(bool on) { if (visible != on) { visible = on; changed(); } }
// A control that was never registered (form null), or a window without a view attached, notifies
// no one.
void Control::changed() { if (form && form->onChanged) form->onChanged(*this); }

namespace {
// Sets a property of a control and tells the view when the value differs.
template <class T> void Set(Control& c, T& field, const T& value) {
    // The value is compared first: assigning an equal value neither writes the field nor tells the
    // view.
    if (field == value) return;
    field = value;
    c.changed();
}
} // namespace

void Frame::setCaption(const std::string& c) { Set(*this, caption, c); }
void Frame::setBackColor(ColourValue c) { Set(*this, BackColor, c); }
void Label::setCaption(const std::string& c) { Set(*this, caption, c); }
void Label::setBackColor(ColourValue c) { Set(*this, BackColor, c); }
void Label::setForeColor(ColourValue c) { Set(*this, ForeColor, c); }
void Label::setFontBold(bool on) { Set(*this, FontBold, on); }
void Label::setFontItalic(bool on) { Set(*this, FontItalic, on); }
void Label::setFontUnderline(bool on) { Set(*this, FontUnderline, on); }

// The caret is clamped so it never lies past the end of a shorter text. The view hears of the
// change before the Change handler runs, and neither happens when the text is the same.
void TextBox::setText(const std::string& t) {
    if (t == text) return;
    text = t;
    if (selStart > text.size()) selStart = text.size();
    changed();
    if (Change) Change();
}
// The steps run in a fixed order: usable and locked, then KeyPress (which may alter or cancel the
// key through the reference), then the digit filter, backspace, and finally the length limit.
bool TextBox::typeKey(int key) {
    if (!usable() || locked) return false;
    if (KeyPress) KeyPress(key);
    if (key == 0) return false;
    if (digitsOnly && !(key == 8 || (key >= '0' && key <= '9'))) return false;
    // Key 8 is backspace: it removes the character before the caret. At caret 0 it is still taken
    // but changes nothing. It comes before the maxLength check, so a full box can still be
    // shortened.
    if (key == 8) {
        if (selStart > 0) { std::string t = text; t.erase(selStart - 1, 1); --selStart; setText(t); }
        return true;
    }
    if (maxLength > 0 && static_cast<int>(text.size()) >= maxLength) return false;
    std::string t = text;
    // The insert point is clamped to the text. For example, with text "ab" and selStart 5, the key
    // goes in at 2 and selStart becomes 3. The caret moves before setText, whose own clamp then
    // keeps it in range.
    t.insert(t.begin() + static_cast<long>(std::min(selStart, t.size())), static_cast<char>(key));
    selStart = std::min(selStart, text.size()) + 1;
    setText(t);
    return true;
}

void Button::setCaption(const std::string& c) { Set(*this, caption, c); }
void Button::setBackColor(ColourValue c) { Set(*this, BackColor, c); }
// Nothing happens for a disabled or hidden control, or one without a Click handler.
void Button::press() { if (usable() && shown() && Click) Click(); }

// Click fires on every change of value, whether the change comes from code or from the user.
void CheckBox::setValue(int v) {
    if (v == value) return;
    value = v;
    changed();
    if (Click) Click();
}

// The other buttons of the group are cleared directly, each one telling the view but none firing
// its Click. Click fires only for the button that is set true.
void OptionButton::setValue(bool v) {
    if (v == value) return;
    value = v;
    if (v)
        for (OptionButton* o : group)
            if (o != this && o->value) { o->value = false; o->changed(); }
    changed();
    if (v && Click) Click();
}

void ComboBox::setText(const std::string& t) {
    if (t == text) return;
    text = t;
    auto it = std::find(items.begin(), items.end(), t);
    // listIndex is the first item equal to the text, or -1 when no item matches.
    listIndex = it == items.end() ? -1 : static_cast<int>(it - items.begin());
    changed();
    if (Change) Change();
}
void ComboBox::addItem(const std::string& item) { items.push_back(item); changed(); }
void ComboBox::clear() { items.clear(); listIndex = -1; changed(); }
// An index out of range is ignored. listIndex is assigned after setText so that with duplicate
// items the chosen entry wins over the first match. Click fires even when the text was already
// that item.
void ComboBox::choose(int i) {
    if (i < 0 || i >= static_cast<int>(items.size())) return;
    setText(items[i]);
    listIndex = i;
    if (Click) Click();
}

void ListBox::addItem(const std::string& item) {
    items.push_back(item);
    // checked grows with items so the two vectors stay the same length.
    checked.push_back(false);
    changed();
}
void ListBox::addItems(const std::vector<std::string>& more) {
    if (more.empty()) return;
    items.insert(items.end(), more.begin(), more.end());
    checked.resize(items.size(), false);
    changed();
}
void ListBox::removeItem(int i) {
    if (i < 0 || i >= count()) return;
    items.erase(items.begin() + i);
    checked.erase(checked.begin() + i);
    // Only an index left past the end is pulled back. For example, with three items and listIndex
    // 2, removing item 2 leaves listIndex 1.
    if (listIndex >= count()) listIndex = count() - 1;
    changed();
}
void ListBox::clear() { items.clear(); checked.clear(); listIndex = -1; changed(); }
// -1 is accepted and clears the selection; Click fires on any real change.
void ListBox::setListIndex(int i) {
    if (i < -1 || i >= count() || i == listIndex) return;
    listIndex = i;
    changed();
    if (Click) Click();
}
// ItemCheck runs before Click, and neither runs when the tick is unchanged.
void ListBox::setChecked(int i, bool on) {
    if (i < 0 || i >= count()) return;
    if (checked[i] == on) return;
    checked[i] = on;
    changed();
    if (ItemCheck) ItemCheck(i);
    if (Click) Click();
}
// The ticks are padded with false or cut to the item count, then replace checked in one step. The
// view is told once, and only when something differs.
void ListBox::showChecked(const std::vector<bool>& ticks) {
    std::vector<bool> shown = ticks;
    shown.resize(items.size(), false);
    if (shown == checked) return;
    checked = std::move(shown);
    changed();
}

void MenuItem::setCaption(const std::string& c) { if (caption != c) { caption = c; changed(); } }
void MenuItem::setChecked(bool on) { if (checked != on) { checked = on; changed(); } }

// No clamping happens here: callers keep value between min and max.
void ProgressBar::set(double newMax, double newValue) {
    if (newMax == max && newValue == value) return;
    max = newMax;
    value = newValue;
    changed();
}

void TabControl::setTab(int t) {
    if (t == tab || t < 0 || t >= static_cast<int>(captions.size())) return;
    int previous = tab;
    tab = t;
    changed();
    // Click receives the tab that was left, not the one now shown.
    if (Click) Click(previous);
}

// The list starts with "/", then adds the mount points (second field) of /dev/ devices from
// /proc/mounts, skipping / and the /proc and /sys trees. An unreadable file leaves only "/".
std::vector<std::string> DriveList::drives() const {
    std::vector<std::string> r{"/"};
    std::string mounts;
    if (ReadFileBytes("/proc/mounts", mounts)) {
        for (const auto& line : Split(mounts, "\n")) {
            auto f = Split(line, " ");
            if (f.size() > 2 && StartsWith(f[0], "/dev/") && f[1] != "/" && !StartsWith(f[1], "/proc") &&
                !StartsWith(f[1], "/sys"))
                r.push_back(f[1]);
        }
    }
    // Sorting from index 1 keeps "/" first. unique then drops mount points listed twice.
    std::sort(r.begin() + 1, r.end());
    r.erase(std::unique(r.begin(), r.end()), r.end());
    return r;
}
void DriveList::setDrive(const std::string& d) {
    if (d == drive) return;
    drive = d;
    changed();
    if (Change) Change();
}

std::vector<std::string> DirList::entries() const {
    std::vector<std::string> r;
    std::error_code ec;
    fs::path p(path);
    // ".." is listed only for a path that has a parent and is not a root: "/home" gets it, while
    // "/" and a bare relative name like "a" do not.
    if (p.has_parent_path() && p != p.root_path()) r.push_back("..");
    std::vector<std::string> dirs;
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) {
            std::string name = it->path().filename().string();
            if (hiddenPrefix.empty() || !StartsWith(name, hiddenPrefix)) dirs.push_back(std::move(name));
        }
    std::sort(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) { return LCase(a) < LCase(b); });
    r.insert(r.end(), dirs.begin(), dirs.end());
    return r;
}
void DirList::setPath(const std::string& p) {
    if (p == path) return;
    path = p;
    changed();
    if (Change) Change();
}

// Both setters re-read the folder even when the value is unchanged.
void FileList::setPath(const std::string& p) { path = p; refresh(); }
void FileList::setPattern(const std::string& p) { pattern = p; refresh(); }
// The patterns are split at ";" and trimmed, and a file is taken once at its first matching
// pattern. The selection is reset on every read.
void FileList::refresh() {
    items.clear();
    listIndex = -1;
    std::error_code ec;
    auto patterns = Split(pattern, ";");
    for (fs::directory_iterator it(fs::path(path), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string n = it->path().filename().string();
        for (const auto& pat : patterns)
            if (WildcardMatch(Trim(pat), n)) { items.push_back(n); break; }
    }
    std::sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) { return LCase(a) < LCase(b); });
    changed();
}
void FileList::setListIndex(int i) {
    if (i < -1 || i >= static_cast<int>(items.size()) || i == listIndex) return;
    listIndex = i;
    changed();
    if (Click) Click();
}

// Each window setter tells onWindowChanged only when its value differs.
void Form::setCaption(const std::string& c) { if (caption != c) { caption = c; if (onWindowChanged) onWindowChanged(*this); } }
void Form::setVisible(bool on) { if (visible != on) { visible = on; if (onWindowChanged) onWindowChanged(*this); } }
void Form::setLoaded(bool on) { if (loaded != on) { loaded = on; if (onWindowChanged) onWindowChanged(*this); } }
void Form::setMousePointer(int p) { if (MousePointer != p) { MousePointer = p; if (onWindowChanged) onWindowChanged(*this); } }

Control* Form::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}
// An array element is named "name(index)", for example "Autocheck(0)". Registering the same name
// again makes find return the later control, while order_ lists both.
void Form::reg(Control& c, const std::string& name, Control* container, int index) {
    c.name = index >= 0 ? name + "(" + std::to_string(index) + ")" : name;
    c.index = index;
    c.container = container;
    c.form = this;
    byName_[c.name] = &c;
    order_.push_back(&c);
}
// Each button's group receives every other button of the list; calling it again for the same
// buttons appends them a second time.
void Form::optionGroup(std::initializer_list<OptionButton*> buttons) {
    for (OptionButton* b : buttons)
        for (OptionButton* o : buttons)
            if (o != b) b->group.push_back(o);
}

} // namespace hm
