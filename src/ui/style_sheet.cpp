/*
 * Builds a Qt style sheet as one string from the fonts it is given and the palette. id() makes a
 * selector from a widget class and an object name, font() writes the typeface part of a body, and
 * Sheet::rule puts the palette's colours into the body and appends the finished rule. Rules for a
 * state or a property value, such as :pressed or [estado="rojo"], hold a few declarations and
 * leave the rest to the widget's base rule where it has one. Object names and property values must
 * equal those set on the widgets, or a rule selects nothing.
 */
#include "ui/style_sheet.h"

#include <string_view>

#include "ui/palette.h"
#include "ui/style_names.h"

namespace tarnel {

namespace {

namespace p = palette;
namespace n = style_names;

// The size is passed along because a string_view need not end in a zero byte.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Each arg() fills the lowest-numbered marker left, so the calls must stay in the order family,
// points, weight. With 10 points the middle part reads "font-size: 10pt;". The result ends in a
// semicolon but starts without one, so any declarations put before it must end with their own
// semicolon, as the bodies below do.
QString font(const FontFace& face, int points) {
  return QStringLiteral("font-family: \"%1\"; font-size: %2pt; font-weight: %3;")
      .arg(face.family)
      .arg(points)
      .arg(static_cast<int>(face.weight));
}

// One rule: `selector { body }`, with %NAME% placeholders of the palette in the body.
class Sheet {
 public:
  // The body is taken by value because the placeholders are replaced in that copy. The selector is
  // appended as it is, so a placeholder written there would reach Qt unchanged.
  Sheet& rule(const QString& selector, QString body) {
    // Built once, at the first call. The order of the rows does not matter even though some names
    // begin alike: the closing percent sign is part of the key, so %ACCENT% does not match inside
    // %ACCENT_DARK%. A new placeholder needs a row here, since one without a row stays in the
    // sheet as literal text and gives no colour.
    static const std::pair<const char*, std::string_view> kColours[] = {
        {"%BG%", p::BG},
        {"%HEADER_BRAND%", p::HEADER_BRAND},
        {"%SURFACE%", p::SURFACE},
        {"%SOFT%", p::SOFT},
        {"%BORDER%", p::BORDER},
        {"%TEXT%", p::TEXT},
        {"%MUTED%", p::MUTED},
        {"%ACCENT_DARK%", p::ACCENT_DARK},
        {"%ACCENT%", p::ACCENT},
        {"%GREEN%", p::GREEN},
        {"%RED%", p::RED},
        {"%BLUE%", p::BLUE},
        {"%NAVY_2%", p::NAVY_2},
        {"%PRIMARY_PRESSED%", p::PRIMARY_PRESSED},
        {"%SECONDARY_PRESSED%", p::SECONDARY_PRESSED},
        {"%SEPARATOR%", p::SEPARATOR},
        {"%HEADING_BG%", p::HEADING_BG},
        {"%HEADING_HOVER%", p::HEADING_HOVER},
        {"%NOTEBOOK_TAB_HOVER%", p::NOTEBOOK_TAB_HOVER},
        {"%NOTEBOOK_TAB%", p::NOTEBOOK_TAB},
        {"%LOG_BG%", p::LOG_BG},
        {"%LOG_TEXT%", p::LOG_TEXT},
        {"%WHITE%", p::WHITE},
        {"%WIZARD_CARD_BORDER%", p::WIZARD_CARD_BORDER},
        {"%WIZARD_CARD%", p::WIZARD_CARD},
        {"%WIZARD_LINK_PRESSED%", p::WIZARD_LINK_PRESSED},
        {"%WIZARD_LINK%", p::WIZARD_LINK},
        {"%WIZARD_NOTE_TEXT%", p::WIZARD_NOTE_TEXT},
        {"%WIZARD_NOTE%", p::WIZARD_NOTE},
    };
    for (const auto& [key, value] : kColours) {
      // Replaces all occurrences in the body, which the disabled primary button needs: it uses
      // %BORDER% for both its background and its border colour. A key that the body does not hold
      // changes nothing, and a literal colour such as #A5ADA8 passes through untouched.
      body.replace(QLatin1String(key), q(value));
    }
    // Rules are only ever appended, so the order of the calls is the order in the sheet. That
    // order counts: between two selectors of equal weight, Qt lets the later rule win. The main
    // window's rule comes out as QWidget#MainWindow { background: …; } on a line of its own.
    text_ += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    // Returning the sheet itself is what lets the calls below be chained, each one appending to
    // the same text.
    return *this;
  }
  // The reference is valid only while the Sheet lives; a caller that outlasts it needs a copy.
  const QString& text() const { return text_; }

 private:
  // Starts empty and holds finished rules only, with their placeholders already replaced.
  QString text_;
};

// "QLabel" and DEVICE_NAME give QLabel#DeviceName, which matches a QLabel, or a class derived from
// it, with exactly that object name; giving a widget another base class can therefore lose it its
// rule. Callers add :pressed, ::item or a [property="value"] test directly after the result. It
// must not end in a blank, which would turn what follows into a selector for descendants. Both
// markers are filled in one call, so text put in for the first is not searched for the second.
QString id(const char* type, const char* name) {
  return QStringLiteral("%1#%2").arg(QLatin1String(type), QLatin1String(name));
}

}  // namespace

// The result depends only on the fonts and the constants, and nothing is applied to a widget here.
// The rules of the result labels spell out "resultado", "ok" and "error" instead of using
// style_names::RESULT_PROPERTY, so a change to that constant or to the values show_result writes
// must be made in those selectors too.
QString tarnel_style_sheet(const UiFonts& fonts) {
  // The two faces that most sections share. The icon, light and mono faces are each asked for at
  // the single rule that uses them: the minimize button, the metric value and the log view.
  const auto& regular = fonts.regular();
  const auto& semibold = fonts.semibold();
  Sheet s;
  // The object name keeps this background to the window itself. Without a selector it would pass
  // down to the child widgets, which get their own backgrounds from the rules below.
  s.rule(id("QWidget", n::MAIN_WINDOW), QStringLiteral("background: %BG%;"));

  // Header: the title bar of the frameless window.
  s.rule(id("QFrame", n::HEADER), QStringLiteral("background: %HEADER_BRAND%; border: none;"))
      .rule(id("QFrame", n::HEADER_ACCENT_LINE), QStringLiteral("background: %ACCENT%; border: none;"))
      .rule(id("QWidget", n::BRAND_GROUP), QStringLiteral("background: %HEADER_BRAND%;"))
      .rule(id("QWidget", n::DEVICE_TABS_AREA), QStringLiteral("background: %HEADER_BRAND%;"))
      .rule(id("QLabel", n::HEADER_TITLE), QStringLiteral("color: %TEXT%; ") + font(semibold, 23))
      .rule(id("QLabel", n::RECEIVER_LABEL), QStringLiteral("color: %TEXT%; ") + font(regular, 10))
      .rule(id("QLabel", n::PUBLICATION_LABEL), QStringLiteral("color: %MUTED%; ") + font(regular, 8))
      .rule(id("QLabel", n::STORAGE_FAULT_LABEL), QStringLiteral("color: %RED%; ") + font(semibold, 8))
      .rule(id("QPushButton", n::MINIMIZE_BUTTON),
            QStringLiteral("color: %TEXT%; background: %HEADER_BRAND%; border: none; padding: 8px 12px; ") +
                font(fonts.icon(), 11))
      .rule(id("QPushButton", n::MINIMIZE_BUTTON) + QStringLiteral(":pressed"),
            QStringLiteral("background: %BORDER%;"));

  // Device tabs. The header's fixed height leaves them 30 pixels between their
  // 17-pixel margins, so their vertical padding is absorbed there.
  s.rule(id("QPushButton", n::DEVICE_TAB),
         QStringLiteral("background: %HEADER_BRAND%; color: %MUTED%; border: none; padding: 0px 8px; ") +
             font(semibold, 9))
      .rule(id("QPushButton", n::DEVICE_TAB) + QStringLiteral(":pressed"),
            QStringLiteral("background: %BORDER%; color: %TEXT%;"))
      .rule(id("QPushButton", n::DEVICE_TAB_SELECTED),
            QStringLiteral("background: %SURFACE%; color: %TEXT%; border: 2px solid %ACCENT%; padding: 0px 8px; ") +
                font(semibold, 9))
      .rule(id("QPushButton", n::DEVICE_TAB_SELECTED) + QStringLiteral(":pressed"),
            QStringLiteral("background: %SURFACE%; color: %TEXT%;"))
      .rule(id("QPushButton", n::DEVICE_OVERFLOW_BUTTON),
            QStringLiteral("background: %HEADER_BRAND%; color: %TEXT%; border: none; padding: 0px 6px; ") +
                font(semibold, 9))
      .rule(id("QPushButton", n::DEVICE_OVERFLOW_BUTTON) + QStringLiteral(":pressed"),
            QStringLiteral("background: %BORDER%; color: %TEXT%;"));

  // Menus: the more menu, the log menu and the hidden-devices menu.
  for (const char* menu : {n::MORE_MENU, n::LOG_CONTEXT_MENU, n::DEVICE_OVERFLOW_MENU}) {
    // Each pass adds four rules for one menu, twelve in all. The four padding values run top,
    // right, bottom, left, so an item has 22 pixels on its right and 14 on its left. The highlight
    // of the chosen item is left out because it is not the same for the three menus.
    s.rule(id("QMenu", menu),
           QStringLiteral("background: %SURFACE%; color: %TEXT%; border: 1px solid %BORDER%; ") + font(regular, 10))
        .rule(id("QMenu", menu) + QStringLiteral("::item"), QStringLiteral("padding: 5px 22px 5px 14px;"))
        .rule(id("QMenu", menu) + QStringLiteral("::item:disabled"), QStringLiteral("color: #A5ADA8;"))
        .rule(id("QMenu", menu) + QStringLiteral("::separator"),
              QStringLiteral("height: 1px; background: %SEPARATOR%; margin: 4px 0px;"));
  }
  // These rules set colours only, so a highlighted item keeps the padding from its ::item rule and
  // does not shift. A menu added to the loop above also needs a rule here for its highlight.
  s.rule(id("QMenu", n::MORE_MENU) + QStringLiteral("::item:selected"),
         QStringLiteral("background: %SECONDARY_PRESSED%; color: %TEXT%;"))
      .rule(id("QMenu", n::LOG_CONTEXT_MENU) + QStringLiteral("::item:selected"),
            QStringLiteral("background: %SECONDARY_PRESSED%; color: %TEXT%;"))
      .rule(id("QMenu", n::DEVICE_OVERFLOW_MENU) + QStringLiteral("::item:selected"),
            QStringLiteral("background: %ACCENT%; color: %WHITE%;"));

  // Device card.
  s.rule(id("QFrame", n::CONTENT_FRAME), QStringLiteral("background: %BG%; border: none;"))
      .rule(id("QFrame", n::DEVICE_CARD), QStringLiteral("background: %SURFACE%; border: 1px solid %BORDER%;"))
      .rule(id("QFrame", n::SEPARATOR), QStringLiteral("background: %SEPARATOR%; border: none;"));

  // Identity block.
  s.rule(id("QLabel", n::DEVICE_NAME), QStringLiteral("color: %TEXT%; ") + font(semibold, 24))
      .rule(id("QLabel", n::DEVICE_TYPE), QStringLiteral("color: %MUTED%; ") + font(regular, 10))
      .rule(id("QLabel", n::DEVICE_HEALTH), QStringLiteral("color: %GREEN%; ") + font(semibold, 10))
      .rule(id("QLabel", n::DEVICE_HEALTH) +
                QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(n::HEALTH_PROPERTY), QLatin1String(n::HEALTH_MUTED)),
            QStringLiteral("color: %MUTED%;"))
      .rule(id("QLabel", n::DEVICE_HEALTH) +
                QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(n::HEALTH_PROPERTY), QLatin1String(n::HEALTH_RED)),
            QStringLiteral("color: %RED%;"))
      .rule(id("QFrame", n::PLAIN_BLOCK), QStringLiteral("background: %SURFACE%; border: none;"))
      .rule(id("QFrame", n::THRESHOLD_BLOCK), QStringLiteral("background: %SOFT%; border: 1px solid %BORDER%;"))
      .rule(id("QLabel", n::BLOCK_TITLE),
            QStringLiteral("color: %MUTED%; background: transparent; border: none; ") + font(regular, 9))
      .rule(id("QLabel", n::INFO_VALUE), QStringLiteral("color: %TEXT%; ") + font(semibold, 12))
      .rule(id("QLabel", n::THRESHOLD_HIGH_VALUE),
            QStringLiteral("color: %RED%; background: transparent; border: none; ") + font(semibold, 14))
      .rule(id("QLabel", n::THRESHOLD_LOW_VALUE),
            QStringLiteral("color: %BLUE%; background: transparent; border: none; ") + font(semibold, 14));

  // Sync progress block.
  s.rule(id("QLabel", n::SYNC_PROGRESS_LABEL), QStringLiteral("color: %MUTED%; ") + font(semibold, 9))
      .rule(id("QProgressBar", n::SYNC_PROGRESS_BAR),
            QStringLiteral("background: %SOFT%; border: 1px solid %BORDER%; min-height: 10px; max-height: 10px;"))
      .rule(id("QProgressBar", n::SYNC_PROGRESS_BAR) + QStringLiteral("::chunk"),
            QStringLiteral("background: %ACCENT_DARK%;"));

  // Metric panels.
  s.rule(id("QFrame", n::METRIC_PANEL), QStringLiteral("background: %SOFT%; border: 1px solid %BORDER%;"))
      .rule(id("QFrame", n::METRIC_STRIP_TEMPERATURE), QStringLiteral("background: %ACCENT%; border: none;"))
      .rule(id("QFrame", n::METRIC_STRIP_HUMIDITY), QStringLiteral("background: %NAVY_2%; border: none;"))
      .rule(id("QLabel", n::METRIC_TITLE),
            QStringLiteral("color: %MUTED%; background: transparent; border: none; ") + font(semibold, 11))
      .rule(id("QLabel", n::METRIC_VALUE),
            QStringLiteral("color: %TEXT%; background: transparent; border: none; ") + font(fonts.light(), 46))
      .rule(id("QLabel", n::METRIC_VALUE) +
                QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(n::HEALTH_PROPERTY), QLatin1String(n::HEALTH_RED)),
            QStringLiteral("color: %RED%;"))
      .rule(id("QLabel", n::METRIC_CAPTION),
            QStringLiteral("color: %MUTED%; background: transparent; border: none; ") + font(regular, 9));

  // The card's notices, coloured as device states.
  s.rule(id("QLabel", n::PANEL_NOTICE), QStringLiteral("color: %MUTED%; ") + font(semibold, 9));
  // The base rule already makes a notice muted, so only red and green need a rule; HEALTH_MUTED
  // and an unset property both fall back to it. DEVICE_HEALTH works the other way round: its base
  // is green, and muted and red have the rules. The pairs decay to const char*, which gives both
  // the same type although the names differ in length.
  for (const auto& [value, colour] : {std::pair{n::HEALTH_RED, "%RED%"}, std::pair{n::HEALTH_GREEN, "%GREEN%"}}) {
    // The colour goes in two steps: arg() puts the text %RED% in place of %1, then rule() replaces
    // %RED% with the palette's value. The first pass gives the selector
    // QLabel#PanelNotice[estado="rojo"].
    s.rule(id("QLabel", n::PANEL_NOTICE) +
               QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(n::HEALTH_PROPERTY), QLatin1String(value)),
           QStringLiteral("color: %1;").arg(QLatin1String(colour)));
  }

  // Action buttons: a 1-pixel ring of ACCENT_DARK around both kinds.
  const QString action = QStringLiteral("border: 1px solid %ACCENT_DARK%; padding: 6px 8px; ") + font(semibold, 10);
  // The shared text still holds %ACCENT_DARK% when it is joined on; rule() replaces it for each
  // button. The pressed and disabled rules leave out padding, border width and font, so a button
  // keeps its size when its state changes. For the same reason the disabled rules set border-color
  // alone and not a whole new border.
  s.rule(id("QPushButton", n::PRIMARY_BUTTON), QStringLiteral("background: %ACCENT_DARK%; color: %WHITE%; ") + action)
      .rule(id("QPushButton", n::PRIMARY_BUTTON) + QStringLiteral(":pressed"),
            QStringLiteral("background: %PRIMARY_PRESSED%; color: %WHITE%;"))
      .rule(id("QPushButton", n::PRIMARY_BUTTON) + QStringLiteral(":disabled"),
            QStringLiteral("background: %BORDER%; color: %MUTED%; border-color: %BORDER%;"))
      .rule(id("QPushButton", n::SECONDARY_BUTTON),
            QStringLiteral("background: %SURFACE%; color: %ACCENT_DARK%; ") + action)
      .rule(id("QPushButton", n::SECONDARY_BUTTON) + QStringLiteral(":pressed"),
            QStringLiteral("background: %SECONDARY_PRESSED%; color: %ACCENT_DARK%;"))
      .rule(id("QPushButton", n::SECONDARY_BUTTON) + QStringLiteral(":disabled"),
            QStringLiteral("color: #A5ADA8; border-color: %BORDER%;"));

  // The chart's range buttons: the chosen one filled.
  s.rule(id("QPushButton", n::CHART_RANGE_BUTTON),
         QStringLiteral("background: %SURFACE%; color: %ACCENT_DARK%; border: 1px solid %ACCENT_DARK%; "
                        "padding: 3px 10px; ") +
             font(semibold, 9))
      .rule(id("QPushButton", n::CHART_RANGE_BUTTON) + QStringLiteral(":checked"),
            QStringLiteral("background: %ACCENT_DARK%; color: %WHITE%;"))
      .rule(id("QDialog", n::CHART_DIALOG), QStringLiteral("background: %SURFACE%;"));

  // Diagnostics notebook (debug mode).
  s.rule(id("QTabWidget", n::DIAGNOSTICS_NOTEBOOK), QStringLiteral("background: %BG%; border: none;"))
      .rule(id("QTabWidget", n::DIAGNOSTICS_NOTEBOOK) + QStringLiteral("::pane"),
            QStringLiteral("background: %SURFACE%; border: none;"))
      .rule(id("QTabBar", n::DIAGNOSTICS_NOTEBOOK_TAB) + QStringLiteral("::tab"),
            QStringLiteral("background: %NOTEBOOK_TAB%; color: %MUTED%; border: none; padding: 8px 18px; ") +
                font(semibold, 9))
      .rule(id("QTabBar", n::DIAGNOSTICS_NOTEBOOK_TAB) + QStringLiteral("::tab:selected"),
            QStringLiteral("background: %SURFACE%; color: %ACCENT_DARK%; padding: 10px 20px;"))
      .rule(id("QTabBar", n::DIAGNOSTICS_NOTEBOOK_TAB) + QStringLiteral("::tab:hover:!selected"),
            QStringLiteral("background: %NOTEBOOK_TAB_HOVER%;"))
      .rule(id("QWidget", n::DIAGNOSTICS_PAGE), QStringLiteral("background: %SURFACE%;"))
      .rule(id("QTableView", n::DIAGNOSTICS_TREEVIEW),
            QStringLiteral("background: %SURFACE%; color: %TEXT%; border: none; ") + font(regular, 9))
      .rule(id("QHeaderView", n::DIAGNOSTICS_TREEVIEW_HEADING) + QStringLiteral("::section"),
            QStringLiteral("background: %HEADING_BG%; color: %TEXT%; border: none; padding: 4px 6px; ") +
                font(semibold, 9))
      .rule(id("QHeaderView", n::DIAGNOSTICS_TREEVIEW_HEADING) + QStringLiteral("::section:hover"),
            QStringLiteral("background: %HEADING_HOVER%;"))
      .rule(id("QPlainTextEdit", n::LOG_VIEW),
            QStringLiteral("background: %LOG_BG%; color: %LOG_TEXT%; border: none; padding: 10px 12px; ") +
                font(fonts.mono(), 9));

  // Dialogs, owned by the window so that this sheet reaches them.
  s.rule(id("QDialog", n::ALARM_DIALOG), QStringLiteral("background: %SURFACE%;"))
      .rule(id("QDialog", n::TELEGRAM_WIZARD), QStringLiteral("background: %SURFACE%;"))
      .rule(id("QDialog", n::MQTT_DIALOG), QStringLiteral("background: %SURFACE%;"))
      .rule(id("QLabel", n::MQTT_RESULT) + QStringLiteral("[resultado=\"ok\"]"), QStringLiteral("color: %GREEN%;"))
      .rule(id("QLabel", n::MQTT_RESULT) + QStringLiteral("[resultado=\"error\"]"), QStringLiteral("color: %RED%;"))
      .rule(id("QDialog", n::CORREO_DIALOG), QStringLiteral("background: %SURFACE%;"))
      .rule(id("QLabel", n::CORREO_RESULT) + QStringLiteral("[resultado=\"ok\"]"), QStringLiteral("color: %GREEN%;"))
      .rule(id("QLabel", n::CORREO_RESULT) + QStringLiteral("[resultado=\"error\"]"), QStringLiteral("color: %RED%;"))
      .rule(id("QDialog", n::INFORME_DIALOG), QStringLiteral("background: %SURFACE%;"))
      .rule(id("QLabel", n::INFORME_RESULT) + QStringLiteral("[resultado=\"ok\"]"), QStringLiteral("color: %GREEN%;"))
      .rule(id("QLabel", n::INFORME_RESULT) + QStringLiteral("[resultado=\"error\"]"), QStringLiteral("color: %RED%;"))
      .rule(id("QLabel", n::DIALOG_HEADING), QStringLiteral("color: %TEXT%; ") + font(semibold, 17))
      .rule(id("QLabel", n::DIALOG_SECTION), QStringLiteral("color: %TEXT%; ") + font(semibold, 12))
      .rule(id("QLabel", n::DIALOG_HELP), QStringLiteral("color: %MUTED%; ") + font(regular, 9))
      .rule(id("QLabel", n::DIALOG_FIELD_LABEL), QStringLiteral("color: %MUTED%; ") + font(regular, 10))
      .rule(id("QLineEdit", n::DIALOG_FIELD) + QStringLiteral(", ") + id("QSpinBox", n::DIALOG_FIELD) +
                QStringLiteral(", ") + id("QCheckBox", n::DIALOG_FIELD),
            font(regular, 11))
      .rule(id("QLabel", n::DIALOG_FIELD_ERROR), QStringLiteral("color: %RED%; ") + font(regular, 9))
      .rule(id("QPushButton", n::DIALOG_BUTTON),
            QStringLiteral("background: %SOFT%; color: %TEXT%; border: 1px solid %BORDER%; padding: 7px 14px; ") +
                font(regular, 10))
      .rule(id("QPushButton", n::DIALOG_BUTTON) + QStringLiteral(":pressed"),
            QStringLiteral("background: %SECONDARY_PRESSED%;"))
      .rule(id("QPushButton", n::DIALOG_CANCEL_BUTTON),
            QStringLiteral("background: %SURFACE%; color: %MUTED%; border: none; padding: 8px 16px; ") +
                font(regular, 10))
      .rule(id("QPushButton", n::DIALOG_SAVE_BUTTON),
            QStringLiteral("background: %ACCENT_DARK%; color: %WHITE%; border: none; padding: 8px 20px; ") +
                font(semibold, 10))
      .rule(id("QPushButton", n::DIALOG_SAVE_BUTTON) + QStringLiteral(":pressed"),
            QStringLiteral("background: %PRIMARY_PRESSED%; color: %WHITE%;"));
  // The Telegram setup's rules; its dialog background is set with the other dialogs above. A
  // step's label repeats the card's background so that it blends into the card it lies on. For the
  // token field the sheet chooses only which character is drawn: Qt uses it when the field's echo
  // mode is Password, which the widget has to set itself.
  s.rule(id("QLabel", n::WIZARD_SUBHEADING), QStringLiteral("color: %MUTED%; ") + font(regular, 9))
      .rule(id("QScrollArea", n::WIZARD_SCROLL), QStringLiteral("background: %SURFACE%; border: none;"))
      .rule(id("QFrame", n::WIZARD_CARD),
            QStringLiteral("background: %WIZARD_CARD%; border: 1px solid %WIZARD_CARD_BORDER%;"))
      .rule(id("QLabel", n::WIZARD_STEP),
            QStringLiteral("background: %WIZARD_CARD%; color: %TEXT%; border: none; ") + font(regular, 9))
      .rule(id("QPushButton", n::WIZARD_LINK_BUTTON),
            QStringLiteral("background: %WIZARD_LINK%; color: %TEXT%; border: none; padding: 4px 10px; ") +
                font(semibold, 8))
      .rule(id("QPushButton", n::WIZARD_LINK_BUTTON) + QStringLiteral(":pressed"),
            QStringLiteral("background: %WIZARD_LINK_PRESSED%;"))
      .rule(id("QLineEdit", n::WIZARD_FIELD), font(regular, 9))
      // The token shows as bullets (U+2022) whatever the platform's style draws.
      .rule(id("QLineEdit", n::WIZARD_TOKEN_FIELD), QStringLiteral("lineedit-password-character: 8226; ") +
                                                        font(regular, 9))
      .rule(id("QLabel", n::WIZARD_NOTE),
            QStringLiteral("background: %WIZARD_NOTE%; color: %WIZARD_NOTE_TEXT%; border: none; padding: 7px 10px; ") +
                font(semibold, 9))
      .rule(id("QLabel", n::WIZARD_STATUS), QStringLiteral("background: %SURFACE%; color: %TEXT%; ") + font(regular, 9))
      .rule(id("QPushButton", n::WIZARD_CANCEL_BUTTON),
            QStringLiteral("background: %SURFACE%; color: %MUTED%; border: none; padding: 7px 14px; ") +
                font(regular, 9))
      .rule(id("QPushButton", n::WIZARD_SAVE_BUTTON),
            QStringLiteral("background: %ACCENT_DARK%; color: %WHITE%; border: none; padding: 7px 16px; ") +
                font(semibold, 9))
      .rule(id("QPushButton", n::WIZARD_SAVE_BUTTON) + QStringLiteral(":pressed"),
            QStringLiteral("background: %PRIMARY_PRESSED%; color: %WHITE%;"));
  // Unlike a notice, the status line has %TEXT% as its base colour, so muted needs a rule of its
  // own beside red and green. An unset or other value shows in the base colour. The property and
  // its values are the same words as those of HEALTH_PROPERTY, but the object name in the selector
  // keeps the two sets of rules apart.
  for (const auto& [value, colour] : {std::pair{n::STATUS_RED, "%RED%"}, std::pair{n::STATUS_GREEN, "%GREEN%"},
                                      std::pair{n::STATUS_MUTED, "%MUTED%"}}) {
    // For green this gives QLabel#WizardStatus[estado="verde"]. The property test makes the
    // selector weigh more than the base rule's, so its colour wins while the background and the
    // font still come from the base. Qt matches it when the label is polished, so a later change
    // of the property needs a restyle, as set_style_property does.
    s.rule(id("QLabel", n::WIZARD_STATUS) +
               QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(n::STATUS_PROPERTY), QLatin1String(value)),
           QStringLiteral("color: %1;").arg(QLatin1String(colour)));
  }
  // The function returns by value, so the text is copied out of the local sheet before that is
  // destroyed.
  return s.text();
}

}  // namespace tarnel
