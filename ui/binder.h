// Binds the controls of a window model to Qt widgets, both ways. Each control gets one widget whose objectName is
// the control's name. The model is the truth: when it changes (Form::onChanged) the widget is refreshed with its
// signals blocked; when the user edits a widget, the model's setter or press() runs, which fires the handler.
#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <unordered_map>

#include "base/controls.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace hm {

class FormBinder : public QObject {
    Q_OBJECT
public:
    explicit FormBinder(Form& form, QObject* parent = nullptr);
    ~FormBinder() override;

    Form& form() const { return form_; }

    // Widgets for the controls, created under parent and bound to the model.
    QGroupBox* frame(Frame& c, QWidget* parent);
    QLabel* label(Label& c, QWidget* parent);
    QWidget* textBox(TextBox& c, QWidget* parent);      // QLineEdit, or QPlainTextEdit for multi-line boxes
    QPushButton* button(Button& c, QWidget* parent);
    QCheckBox* checkBox(CheckBox& c, QWidget* parent);
    QRadioButton* option(OptionButton& c, QWidget* parent);
    QComboBox* comboBox(ComboBox& c, QWidget* parent);
    QListWidget* listBox(ListBox& c, QWidget* parent);
    QProgressBar* progress(ProgressBar& c, QWidget* parent);
    QComboBox* drives(DriveList& c, QWidget* parent);
    QListWidget* folders(DirList& c, QWidget* parent);
    QListWidget* files(FileList& c, QWidget* parent);
    QTabWidget* tabs(TabControl& c, QWidget* parent);
    void action(MenuItem& c, QAction* a);               // menu commands
    // A widget bound by hand (drawn by the window itself); refreshed for enabled/visible only.
    void plain(Control& c, QObject* w);

    QObject* widget(const Control& c) const;
    // Model to view for one control, signals blocked.
    void refresh(Control& c);
    void refreshAll();
    // Called after every refresh, for what the window itself draws (menus built at run time, the timer).
    std::function<void(Control&)> afterRefresh;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bind(Control& c, QObject* w);
    template <class C> QListWidget* selectionList(C& c, QWidget* parent);
    void refreshText(TextBox& c, QObject* w);
    void refreshList(ListBox& c, QListWidget* w);
    void refreshFolders(DirList& c, QListWidget* w);
    void refreshFiles(FileList& c, QListWidget* w);
    void refreshProgress(ProgressBar& c, QProgressBar* w);

    Form& form_;
    std::unordered_map<const Control*, QPointer<QObject>> widgets_;
    std::unordered_map<QObject*, Control*> controls_;
    std::unordered_map<const QObject*, std::string> shownText_;   // multi-line text last put into a widget
};

} // namespace hm
