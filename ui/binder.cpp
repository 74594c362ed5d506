// Binds the controls of a window model to Qt widgets, both ways.
#include "ui/binder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <filesystem>

#include "ui/qthost.h"

namespace hm {

namespace {

// Captions of buttons, boxes, frames and menus: "&" is a mnemonic marker for Qt, so a literal one is doubled.
QString Caption(const std::string& s) { return FromText(s).replace(QLatin1Char('&'), QLatin1String("&&")); }

// Multi-line boxes hold CR LF in the model; the widget holds "\n".
QString ToView(const std::string& s) {
    QString t = FromText(s);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}
std::string FromView(const QString& s) {
    QString t = s;
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return ToText(t);
}
// A position in the model's CR LF text as a position in the widget's text.
int ViewPosition(const std::string& text, size_t pos) {
    pos = std::min(pos, text.size());
    int crlf = 0;
    for (size_t i = 0; i + 1 < pos; ++i)
        if (text[i] == '\r' && text[i + 1] == '\n') ++crlf;
    return static_cast<int>(pos) - crlf;
}

// Shows the model's selected row (-1: none) as the list's current and only selected row.
void ShowSelectedRow(QListWidget* w, int row) {
    if (w->currentRow() != row) w->setCurrentRow(row);
    const QList<QListWidgetItem*> selected = w->selectedItems();
    const bool shown = row < 0 ? selected.isEmpty() : selected.size() == 1 && w->row(selected.front()) == row;
    if (!shown) w->setCurrentRow(row, row < 0 ? QItemSelectionModel::Clear : QItemSelectionModel::ClearAndSelect);
}

// Puts the model's items into a list or combo widget when they differ from what it shows.
QString ItemText(QListWidget* w, int i) { return w->item(i)->text(); }
QString ItemText(QComboBox* w, int i) { return w->itemText(i); }
template <class W>
void SyncItems(W* w, const std::vector<std::string>& items) {
    bool same = w->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < w->count(); ++i) same = ItemText(w, i) == FromText(items[i]);
    if (same) return;
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& s : items) texts.append(FromText(s));
    w->clear();
    w->addItems(texts);   // one insertion, however long the list
}

void SetCheckState(QCheckBox* w, int value) {
    w->setTristate(value == 2);
    w->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

// An edit that reaches a list out of use (its frame locked while a job runs) changes nothing: the widget shows the
// model again.
bool Refused(FormBinder& binder, Control& c) {
    if (c.usable()) return false;
    binder.refresh(c);
    return true;
}

// The row of a list that was the current one when a mouse button went down on it (before the press moved it).
class PressedRow : public QObject {
public:
    explicit PressedRow(QListWidget* list) : QObject(list), list_(list) { list->viewport()->installEventFilter(this); }
    int row() const { return row_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) row_ = list_->currentRow();
        return QObject::eventFilter(watched, event);
    }

private:
    QListWidget* list_;
    int row_ = -1;
};

} // namespace

FormBinder::FormBinder(Form& form, QObject* parent) : QObject(parent), form_(form) {
    form_.onChanged = [this](Control& c) { refresh(c); };
}

FormBinder::~FormBinder() { form_.onChanged = nullptr; }

void FormBinder::bind(Control& c, QObject* w) {
    w->setObjectName(QString::fromStdString(c.name));
    widgets_[&c] = w;
    controls_[w] = &c;
    connect(w, &QObject::destroyed, this, [this, w] { controls_.erase(w); shownText_.erase(w); });
}

QObject* FormBinder::widget(const Control& c) const {
    auto it = widgets_.find(&c);
    return it == widgets_.end() ? nullptr : it->second.data();
}

void FormBinder::plain(Control& c, QObject* w) {
    bind(c, w);
    refresh(c);
}

QGroupBox* FormBinder::frame(Frame& c, QWidget* parent) {
    auto* w = new QGroupBox(parent);
    bind(c, w);
    w->installEventFilter(this);
    refresh(c);
    return w;
}

QLabel* FormBinder::label(Label& c, QWidget* parent) {
    auto* w = new QLabel(parent);
    w->setTextFormat(Qt::PlainText);
    bind(c, w);
    w->installEventFilter(this);
    refresh(c);
    return w;
}

QWidget* FormBinder::textBox(TextBox& c, QWidget* parent) {
    if (c.multiLine) {
        auto* w = new QPlainTextEdit(parent);
        w->setLineWrapMode(QPlainTextEdit::NoWrap);
        w->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        w->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        bind(c, w);
        connect(w, &QPlainTextEdit::textChanged, this, [this, w, &c] {
            QString view = w->toPlainText();
            int caret = w->textCursor().position();
            std::string t = FromView(view);
            shownText_[w] = t;
            c.selStart = static_cast<size_t>(caret + view.left(caret).count(QLatin1Char('\n')));   // "\n" became CR LF
            c.setText(t);
        });
        w->installEventFilter(this);
        refresh(c);
        return w;
    }
    auto* w = new QLineEdit(parent);
    bind(c, w);
    // Typed keys go through the model (key handler, digit filter, typing limit); pasted text, deletions and other
    // edits arrive whole through textEdited and are not filtered, as in the program.
    w->installEventFilter(this);
    connect(w, &QLineEdit::textEdited, this, [this, w, &c](const QString& s) {
        c.selStart = static_cast<size_t>(w->cursorPosition());
        c.setText(ToText(s));
        refresh(c);
    });
    refresh(c);
    return w;
}

QPushButton* FormBinder::button(Button& c, QWidget* parent) {
    auto* w = new QPushButton(parent);
    w->setAutoDefault(false);
    bind(c, w);
    connect(w, &QPushButton::clicked, this, [&c] { c.press(); });
    refresh(c);
    return w;
}

QCheckBox* FormBinder::checkBox(CheckBox& c, QWidget* parent) {
    auto* w = new QCheckBox(parent);
    bind(c, w);
    connect(w, &QCheckBox::clicked, this, [this, &c] {
        c.setValue(c.value == 1 ? 0 : 1);
        refresh(c);
    });
    refresh(c);
    return w;
}

QRadioButton* FormBinder::option(OptionButton& c, QWidget* parent) {
    auto* w = new QRadioButton(parent);
    w->setAutoExclusive(false);   // the model keeps its groups
    bind(c, w);
    connect(w, &QRadioButton::clicked, this, [this, &c] {
        c.setValue(true);
        refresh(c);
    });
    refresh(c);
    return w;
}

QComboBox* FormBinder::comboBox(ComboBox& c, QWidget* parent) {
    auto* w = new QComboBox(parent);
    w->setEditable(c.editable);
    w->setInsertPolicy(QComboBox::NoInsert);
    bind(c, w);
    connect(w, &QComboBox::activated, this, [this, &c](int i) {
        c.choose(i);
        refresh(c);
    });
    if (c.editable) {
        // Qt's own completer of an editable box matches without regard to case and, when the open list is left
        // with Esc, chooses the entry that matches the text ("Server" would become "server"). Only an entry of the
        // same spelling may complete the text.
        if (QCompleter* completer = w->completer()) completer->setCaseSensitivity(Qt::CaseSensitive);
        connect(w, &QComboBox::editTextChanged, this, [&c](const QString& s) { c.setText(ToText(s)); });
    }
    refresh(c);
    return w;
}

template <class C>
QListWidget* FormBinder::selectionList(C& c, QWidget* parent) {
    auto* w = new QListWidget(parent);
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    bind(c, w);
    connect(w, &QListWidget::currentRowChanged, this, [this, w, &c](int row) {
        if (Refused(*this, c)) return;
        c.setListIndex(row);
        // The handler may have read the list again (a file gone meanwhile) and chosen another row; the click that
        // raised it then goes on to select the row under the pointer, which now holds another file. Once the click
        // is handled the widget shows the model's selection again.
        QMetaObject::invokeMethod(w, [this, &c] { refresh(c); }, Qt::QueuedConnection);
    });
    return w;
}

QListWidget* FormBinder::listBox(ListBox& c, QWidget* parent) {
    QListWidget* w = selectionList(c, parent);
    connect(w, &QListWidget::itemChanged, this, [this, w, &c](QListWidgetItem* item) {
        if (Refused(*this, c)) return;
        int row = w->row(item);
        bool on = item->checkState() == Qt::Checked;
        if (c.hasCheckBoxes && row >= 0 && c.isChecked(row) != on) c.setChecked(row, on);
        refresh(c);
    });
    connect(w, &QListWidget::itemDoubleClicked, this, [this, &c](QListWidgetItem*) {
        if (Refused(*this, c)) return;
        if (c.DblClick) c.DblClick();
    });
    refresh(c);
    return w;
}

QProgressBar* FormBinder::progress(ProgressBar& c, QWidget* parent) {
    auto* w = new QProgressBar(parent);
    w->setTextVisible(false);
    bind(c, w);
    refresh(c);
    return w;
}

QComboBox* FormBinder::drives(DriveList& c, QWidget* parent) {
    auto* w = new QComboBox(parent);
    w->setEditable(false);
    bind(c, w);
    connect(w, &QComboBox::activated, this, [this, w, &c](int i) {
        if (Refused(*this, c)) return;
        c.setDrive(ToText(w->itemText(i)));
        refresh(c);
    });
    refresh(c);
    return w;
}

QListWidget* FormBinder::folders(DirList& c, QWidget* parent) {
    auto* w = new QListWidget(parent);
    bind(c, w);
    // Opening an entry (double click or Enter) moves the list there; the first row names the folder shown.
    connect(w, &QListWidget::itemActivated, this, [this, &c](QListWidgetItem* item) {
        if (Refused(*this, c)) return;
        QString target = item->data(Qt::UserRole).toString();
        if (!target.isEmpty()) c.setPath(ToText(target));
    });
    refresh(c);
    return w;
}

QListWidget* FormBinder::files(FileList& c, QWidget* parent) {
    QListWidget* w = selectionList(c, parent);
    // A click on the file already selected moves no row, yet it is a click: the list's handler runs again (the
    // chosen database's figures are read again).
    const auto* pressed = new PressedRow(w);
    connect(w, &QListWidget::itemClicked, this, [this, w, pressed, &c](QListWidgetItem* item) {
        const int row = w->row(item);
        if (row != pressed->row() || row != c.listIndex || Refused(*this, c)) return;
        if (c.Click) c.Click();
        refresh(c);
    });
    refresh(c);
    return w;
}

QTabWidget* FormBinder::tabs(TabControl& c, QWidget* parent) {
    auto* w = new QTabWidget(parent);
    bind(c, w);
    connect(w, &QTabWidget::currentChanged, this, [&c](int i) { c.setTab(i); });
    return w;
}

void FormBinder::action(MenuItem& c, QAction* a) {
    bind(c, a);
    connect(a, &QAction::triggered, this, [this, &c] {
        if (c.Click) c.Click();
        refresh(c);
    });
    refresh(c);
}

void FormBinder::refreshAll() {
    for (Control* c : form_.controls()) refresh(*c);
}

void FormBinder::refreshText(TextBox& c, QObject* o) {
    if (auto* w = qobject_cast<QLineEdit*>(o)) {
        QString t = FromText(c.text);
        if (w->text() != t) {
            w->setText(t);
            w->setCursorPosition(static_cast<int>(std::min(c.selStart, c.text.size())));
        }
        w->setReadOnly(c.locked);
        w->setEchoMode(c.password ? QLineEdit::Password : QLineEdit::Normal);
        return;
    }
    auto* w = qobject_cast<QPlainTextEdit*>(o);
    if (!w) return;
    w->setReadOnly(c.locked);
    std::string& shown = shownText_[w];
    if (shown == c.text) return;
    // The console grows a line at a time and drops whole old lines from its start: follow such a change by
    // removing and appending, rather than laying the whole text out again for every line.
    bool done = false;
    size_t last = c.text.rfind("\r\n");
    if (!shown.empty() && last != std::string::npos && shown.size() >= last &&
        shown.compare(shown.size() - last, last, c.text, 0, last) == 0) {
        size_t dropped = shown.size() - last;
        if (dropped == 0 || (dropped >= 2 && shown.compare(dropped - 2, 2, "\r\n") == 0)) {
            if (dropped > 0) {
                QTextCursor cut(w->document());
                cut.setPosition(ViewPosition(shown, dropped), QTextCursor::KeepAnchor);
                cut.removeSelectedText();
            }
            w->appendPlainText(ToView(c.text.substr(last + 2)));
            done = true;
        }
    }
    if (!done) w->setPlainText(ToView(c.text));
    shown = c.text;
    QTextCursor cur = w->textCursor();
    cur.setPosition(std::min(ViewPosition(c.text, c.selStart), w->document()->characterCount() - 1));
    w->setTextCursor(cur);
    w->ensureCursorVisible();
}

void FormBinder::refreshList(ListBox& c, QListWidget* w) {
    SyncItems(w, c.items);
    for (int i = 0; i < w->count(); ++i) {
        QListWidgetItem* item = w->item(i);
        if (c.hasCheckBoxes) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(c.isChecked(i) ? Qt::Checked : Qt::Unchecked);
        }
    }
    ShowSelectedRow(w, c.listIndex);
}

void FormBinder::refreshFolders(DirList& c, QListWidget* w) {
    namespace fs = std::filesystem;
    // The folder is read again at every refresh: the list is rebuilt only when its folder or its sub-folders
    // changed (one made or removed meanwhile).
    const QString path = FromText(c.path);
    const std::vector<std::string> entries = c.entries();
    QStringList names;
    names.reserve(static_cast<qsizetype>(entries.size()));
    for (const std::string& e : entries) names.append(FromText(e));
    if (w->property("hmPath").toString() == path && w->count() > 0 && w->property("hmEntries").toStringList() == names)
        return;
    w->setProperty("hmPath", path);
    w->setProperty("hmEntries", names);
    w->clear();
    auto* head = new QListWidgetItem(path.isEmpty() ? QStringLiteral("/") : path, w);
    QFont f = head->font();
    f.setBold(true);
    head->setFont(f);
    head->setFlags(Qt::ItemIsEnabled);
    fs::path here(c.path);
    for (const std::string& e : entries) {
        auto* item = new QListWidgetItem((e == ".." ? QStringLiteral("[..]") : QStringLiteral("[%1]").arg(FromText(e))), w);
        fs::path target = e == ".." ? here.parent_path() : here / e;
        item->setData(Qt::UserRole, FromText(target.string()));
    }
}

void FormBinder::refreshProgress(ProgressBar& c, QProgressBar* w) {
    const int min = static_cast<int>(c.min);
    const int max = std::max(min + 1, static_cast<int>(c.max));
    const int value = std::clamp(static_cast<int>(c.value), min, max);
    if (w->minimum() == min && w->maximum() == max && w->value() == value) return;
    // The bar moves at every step of a job: a progress bar repaints itself at once when its value changes, so
    // the change is made with updates off and the bar only marked for the next paint, which the throttled
    // yield delivers at most about 30 times a second.
    w->setUpdatesEnabled(false);
    w->setRange(min, max);
    w->setValue(value);
    w->setUpdatesEnabled(true);   // schedules one update() of the bar
}

void FormBinder::refreshFiles(FileList& c, QListWidget* w) {
    SyncItems(w, c.items);
    ShowSelectedRow(w, c.listIndex);
}

void FormBinder::refresh(Control& c) {
    auto it = widgets_.find(&c);
    QObject* o = it == widgets_.end() ? nullptr : it->second.data();
    if (o) {
        QSignalBlocker block(o);
        if (auto* a = qobject_cast<QAction*>(o)) {
            if (auto* m = dynamic_cast<MenuItem*>(&c)) {
                if (!a->isSeparator()) a->setText(Caption(m->caption));
                a->setChecked(m->checked);
            }
            a->setEnabled(c.enabled);
            a->setVisible(c.visible);
        } else if (auto* w = qobject_cast<QWidget*>(o)) {
            if (w->testAttribute(Qt::WA_ForceDisabled) == c.enabled) w->setEnabled(c.enabled);
            if (w->isHidden() == c.visible) w->setVisible(c.visible);
            QString tip = FromText(c.toolTip);
            if (w->toolTip() != tip) w->setToolTip(tip);

            if (auto* f = dynamic_cast<Frame*>(&c)) {
                if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(Caption(f->caption));
            } else if (auto* l = dynamic_cast<Label*>(&c)) {
                if (auto* q = qobject_cast<QLabel*>(w)) q->setText(FromText(l->caption));
            } else if (auto* t = dynamic_cast<TextBox*>(&c)) {
                refreshText(*t, w);
            } else if (auto* b = dynamic_cast<Button*>(&c)) {
                if (auto* q = qobject_cast<QPushButton*>(w)) q->setText(Caption(b->caption));
            } else if (auto* k = dynamic_cast<CheckBox*>(&c)) {
                if (auto* q = qobject_cast<QCheckBox*>(w)) {
                    q->setText(Caption(k->caption));
                    SetCheckState(q, k->value);
                }
            } else if (auto* r = dynamic_cast<OptionButton*>(&c)) {
                if (auto* q = qobject_cast<QRadioButton*>(w)) {
                    q->setText(Caption(r->caption));
                    q->setChecked(r->value);
                }
            } else if (auto* cb = dynamic_cast<ComboBox*>(&c)) {
                if (auto* q = qobject_cast<QComboBox*>(w)) {
                    SyncItems(q, cb->items);
                    q->setCurrentIndex(cb->listIndex);
                    if (q->isEditable() && q->currentText() != FromText(cb->text)) q->setEditText(FromText(cb->text));
                }
            } else if (auto* lb = dynamic_cast<ListBox*>(&c)) {
                if (auto* q = qobject_cast<QListWidget*>(w)) refreshList(*lb, q);
            } else if (auto* pb = dynamic_cast<ProgressBar*>(&c)) {
                if (auto* q = qobject_cast<QProgressBar*>(w)) refreshProgress(*pb, q);
            } else if (auto* dl = dynamic_cast<DriveList*>(&c)) {
                if (auto* q = qobject_cast<QComboBox*>(w)) {
                    std::vector<std::string> all = dl->drives();
                    if (std::find(all.begin(), all.end(), dl->drive) == all.end()) all.push_back(dl->drive);
                    q->clear();
                    for (const auto& s : all) q->addItem(FromText(s));
                    q->setCurrentIndex(q->findText(FromText(dl->drive)));
                }
            } else if (auto* dir = dynamic_cast<DirList*>(&c)) {
                if (auto* q = qobject_cast<QListWidget*>(w)) refreshFolders(*dir, q);
            } else if (auto* fl = dynamic_cast<FileList*>(&c)) {
                if (auto* q = qobject_cast<QListWidget*>(w)) refreshFiles(*fl, q);
            } else if (auto* tc = dynamic_cast<TabControl*>(&c)) {
                if (auto* q = qobject_cast<QTabWidget*>(w)) {
                    for (int i = 0; i < q->count() && i < static_cast<int>(tc->captions.size()); ++i)
                        q->setTabText(i, Caption(tc->captions[i]));
                    if (q->currentIndex() != tc->tab) q->setCurrentIndex(tc->tab);
                }
            }
        }
    }
    if (afterRefresh) afterRefresh(c);
}

bool FormBinder::eventFilter(QObject* watched, QEvent* event) {
    auto found = controls_.find(watched);
    if (found == controls_.end()) return QObject::eventFilter(watched, event);
    Control* c = found->second;

    if (event->type() == QEvent::MouseButtonPress) {
        // A clicked frame or label takes the click: it does not reach the frame that holds it as well.
        std::function<void()> click;
        if (auto* f = dynamic_cast<Frame*>(c)) click = f->Click;
        else if (auto* l = dynamic_cast<Label*>(c)) click = l->Click;
        if (!click || !c->usable()) return QObject::eventFilter(watched, event);
        click();
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        // The focus moving to another control validates; a box or another window taking it does not (a box a
        // validation shows would otherwise validate the control the user had just moved to, box on box).
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool leftTheWindow = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        if (auto* t = dynamic_cast<TextBox*>(c); t && t->Validate && !leftTheWindow) t->Validate();
        return QObject::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);

    auto* w = qobject_cast<QLineEdit*>(watched);
    auto* t = dynamic_cast<TextBox*>(c);
    if (!w || !t || w->isReadOnly()) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    QString typed = key->text();
    if (typed.isEmpty()) return false;
    bool backspace = typed == QLatin1String("\b");
    if (!backspace && typed.at(0).unicode() < 0x20) return false;
    if (backspace && w->hasSelectedText()) return false;   // a deletion: arrives whole through textEdited

    if (w->hasSelectedText()) {                              // typing replaces the selection
        QString rest = w->text();
        int start = w->selectionStart();
        rest.remove(start, static_cast<int>(w->selectedText().size()));
        t->selStart = static_cast<size_t>(start);
        t->setText(ToText(rest));
    } else {
        t->selStart = static_cast<size_t>(w->cursorPosition());
    }
    if (backspace) {
        t->typeKey(8);
    } else {
        for (QChar ch : typed) {
            std::string b = ToText(QString(ch));
            if (b.size() == 1) t->typeKey(static_cast<unsigned char>(b[0]));
        }
    }
    QSignalBlocker block(w);
    if (w->text() != FromText(t->text)) w->setText(FromText(t->text));
    w->setCursorPosition(static_cast<int>(std::min(t->selStart, t->text.size())));
    return true;
}

} // namespace hm
