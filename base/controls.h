// Headless window controls. A window is a plain model whose members are these typed controls, named as the
// program names them; setting a value from code fires the control's handler as a user change does, and the
// Qt view (ui/) mirrors the model through Form::onChanged.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hm {

class Form;

// A colour value of the window system: 0x00BBGGRR for a plain colour; the high bit set names a system colour, whose
// low byte is its index (0x8000000F button face, 0x80000012 button text, 0x80000008 window text).
using ColourValue = std::uint32_t;
inline constexpr ColourValue vbButtonFace = 0x8000000F, vbButtonText = 0x80000012, vbWindowText = 0x80000008;

// Mouse pointer shapes of a window.
enum MousePointerShape : int { vbDefault = 0, vbHourglass = 11 };

class Control {
public:
    virtual ~Control() = default;
    std::string name;          // as the program names it; array elements "Autocheck(0)"
    int index = -1;            // element of a control array, else -1
    Control* container = nullptr;
    Form* form = nullptr;
    bool enabled = true;
    bool visible = true;
    std::string tag;
    std::string toolTip;

    // Enabled here and in every container up to the window (a disabled frame takes its children out of use).
    bool usable() const;
    // Visible here and in every container.
    bool shown() const;
    void setEnabled(bool on);
    void setVisible(bool on);
    void setTag(const std::string& t) { tag = t; }
    // Tells the view that the model changed.
    void changed();
};

class Frame : public Control {
public:
    std::string caption;
    ColourValue BackColor = vbButtonFace;
    std::function<void()> Click;
    void setCaption(const std::string& c);
    void setBackColor(ColourValue c);
};

class Label : public Control {
public:
    std::string caption;
    ColourValue BackColor = vbButtonFace, ForeColor = vbButtonText;
    bool FontBold = false, FontItalic = false, FontUnderline = false;
    std::function<void()> Click;
    void setCaption(const std::string& c);
    void setBackColor(ColourValue c);
    void setForeColor(ColourValue c);
    void setFontBold(bool on);
    void setFontItalic(bool on);
    void setFontUnderline(bool on);
};

class TextBox : public Control {
public:
    std::string text;              // multi-line boxes hold CR LF line breaks
    int maxLength = 0;             // limits typing only (0: no limit)
    bool locked = false;           // read-only
    bool multiLine = false;
    bool password = false;         // shown masked
    bool digitsOnly = false;       // key filter: digits and backspace only
    size_t selStart = 0;           // caret position
    std::function<void()> Change;  // on every change of the text
    std::function<void()> Validate;// focus leaves the box
    std::function<void(int& key)> KeyPress;
    void setText(const std::string& t);   // fires Change when the text differs
    // A key typed by the user: runs KeyPress (which may cancel it by setting key to 0), the digit filter and the
    // typing limit; returns whether the key was taken.
    bool typeKey(int key);
};

class Button : public Control {
public:
    std::string caption;
    ColourValue BackColor = vbButtonFace;
    std::function<void()> Click;
    std::function<void(int& key)> KeyPress;
    void setCaption(const std::string& c);
    void setBackColor(ColourValue c);
    // A press by the user: only when usable.
    void press();
};

class CheckBox : public Control {
public:
    std::string caption;
    int value = 0;                 // 0 clear, 1 ticked, 2 greyed
    std::function<void()> Click;
    bool ticked() const { return value == 1; }
    void setValue(int v);          // fires Click when the value changes
};

class OptionButton : public Control {
public:
    std::string caption;
    bool value = false;
    std::function<void()> Click;
    std::vector<OptionButton*> group;   // the other buttons of its group
    // Setting one true clears the others of its group; Click fires for the one set when its value changes.
    void setValue(bool v);
};

class ComboBox : public Control {
public:
    std::string text;
    std::vector<std::string> items;
    int listIndex = -1;
    bool editable = true;
    std::function<void()> Click;   // the user chose an entry
    std::function<void()> Change;  // the text changed
    void setText(const std::string& t);
    void addItem(const std::string& item);
    void clear();
    void choose(int i);            // as a user choosing entry i: text, index, Click
};

class ListBox : public Control {
public:
    std::vector<std::string> items;
    std::vector<bool> checked;     // one per item when hasCheckBoxes
    bool hasCheckBoxes = false;
    int listIndex = -1;
    std::function<void()> Click;
    std::function<void()> DblClick;
    std::function<void(int)> ItemCheck;
    void addItem(const std::string& item);
    // Appends many items at once, unticked (one change for the view however long the list).
    void addItems(const std::vector<std::string>& more);
    void removeItem(int i);
    void clear();
    int count() const { return static_cast<int>(items.size()); }
    void setListIndex(int i);      // fires Click when it changes
    void setChecked(int i, bool on); // fires ItemCheck(i) (also from code), then Click
    // Shows the ticks of every item at once, without ItemCheck or Click: ticks that show a choice kept elsewhere.
    void showChecked(const std::vector<bool>& ticks);
    bool isChecked(int i) const { return i >= 0 && i < static_cast<int>(checked.size()) && checked[i]; }
};

class MenuItem : public Control {
public:
    std::string caption;
    bool checked = false;
    std::function<void()> Click;
    void setCaption(const std::string& c);
    void setChecked(bool on);
};

class Timer : public Control {
public:
    int interval = 0;              // milliseconds
    std::function<void()> Tick;
};

class ProgressBar : public Control {
public:
    double min = 0, max = 100, value = 0;
    void set(double newMax, double newValue);
};

class TabControl : public Control {
public:
    std::vector<std::string> captions;
    int tab = 0;
    std::function<void(int previousTab)> Click;
    void setTab(int t);            // fires Click when it changes
    std::string caption() const { return tab >= 0 && tab < (int)captions.size() ? captions[tab] : ""; }
};

// Drive list: the file system roots.
class DriveList : public Control {
public:
    std::string drive = "/";
    std::function<void()> Change;
    std::vector<std::string> drives() const;
    void setDrive(const std::string& d);   // fires Change when it differs
};

// Folder list: the sub-folders of path, ".." first; sub-folders whose names begin with hiddenPrefix (when set)
// are never listed.
class DirList : public Control {
public:
    std::string path;
    std::string hiddenPrefix;
    std::function<void()> Change;
    std::vector<std::string> entries() const;
    void setPath(const std::string& p);    // fires Change when it differs (a folder already shown raises none)
    void refresh() { changed(); }          // the folder's sub-folders may have changed: the view reads them again
};

// File list: the files of path matching pattern (Windows wildcard rules, no regard to case), sorted by name.
class FileList : public Control {
public:
    std::string path;
    std::string pattern = "*.*";
    std::vector<std::string> items;
    int listIndex = -1;
    std::function<void()> Click;
    void setPath(const std::string& p);    // re-reads the folder
    void setPattern(const std::string& p); // re-reads the folder
    void refresh();
    std::string fileName() const { return listIndex >= 0 && listIndex < (int)items.size() ? items[listIndex] : ""; }
    void setListIndex(int i);              // fires Click when it changes
};

// A window: the registry of its controls by name.
class Form {
public:
    virtual ~Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    std::string caption;
    std::string tag;
    bool visible = false;
    bool loaded = false;
    std::function<void(Control&)> onChanged;   // set by the view
    std::function<void(Form&)> onWindowChanged; // set by the view: caption, visible or loaded changed
    // Window state changes that the view follows (each tells onWindowChanged when the value differs).
    void setCaption(const std::string& c);
    void setVisible(bool on);
    void setLoaded(bool on);
    // The mouse pointer over the window: vbDefault, or vbHourglass while a handler reads (tells onWindowChanged).
    int MousePointer = 0;
    void setMousePointer(int p);
    Control* find(const std::string& name) const;
    const std::vector<Control*>& controls() const { return order_; }
    template <class T> T* get(const std::string& name) const { return dynamic_cast<T*>(find(name)); }

protected:
    Form() = default;
    // Registers a control under its name inside a container (nullptr: the window itself).
    void reg(Control& c, const std::string& name, Control* container = nullptr, int index = -1);
    template <class T, size_t N>
    void regArray(T (&arr)[N], const std::string& name, Control* container = nullptr) {
        for (size_t i = 0; i < N; ++i) reg(arr[i], name, container, static_cast<int>(i));
    }
    static void optionGroup(std::initializer_list<OptionButton*> buttons);

private:
    std::map<std::string, Control*> byName_;
    std::vector<Control*> order_;
};

} // namespace hm
