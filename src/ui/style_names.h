#pragma once
// Object names that the style sheet selects on. Widgets take their looks from
// these names only, so a name lives here once for both sides.

namespace tarnel::style_names {

inline constexpr char MAIN_WINDOW[] = "MainWindow";
inline constexpr char HEADER[] = "Header";
inline constexpr char HEADER_ACCENT_LINE[] = "HeaderAccentLine";
inline constexpr char BRAND_GROUP[] = "BrandGroup";
inline constexpr char BRAND_IMAGE[] = "BrandImage";
inline constexpr char HEADER_TITLE[] = "HeaderTitle";
inline constexpr char DEVICE_TABS_AREA[] = "DeviceTabsArea";
inline constexpr char RECEIVER_LABEL[] = "ReceiverLabel";
inline constexpr char PUBLICATION_LABEL[] = "PublicationLabel";
// "No se pueden guardar datos: …" beside the receiver's state, in red.
inline constexpr char STORAGE_FAULT_LABEL[] = "StorageFaultLabel";
inline constexpr char MINIMIZE_BUTTON[] = "MinimizeButton";
inline constexpr char DEVICE_TAB[] = "DeviceTab";
// A name of its own, not a state of DEVICE_TAB: a tab matches one of the two rule sets, so each
// set carries its full padding and font.
inline constexpr char DEVICE_TAB_SELECTED[] = "DeviceTabSelected";
inline constexpr char DEVICE_OVERFLOW_BUTTON[] = "DeviceOverflowButton";
// The style sheet gives this menu a stronger highlight than MORE_MENU and LOG_CONTEXT_MENU.
inline constexpr char DEVICE_OVERFLOW_MENU[] = "DeviceOverflowMenu";

inline constexpr char CONTENT_FRAME[] = "ContentFrame";
inline constexpr char DEVICE_CARD[] = "DeviceCard";
inline constexpr char SEPARATOR[] = "Separator";

inline constexpr char DEVICE_NAME[] = "DeviceName";
inline constexpr char DEVICE_TYPE[] = "DeviceType";
inline constexpr char DEVICE_HEALTH[] = "DeviceHealth";
// Property of DEVICE_HEALTH that picks its colour.
inline constexpr char HEALTH_PROPERTY[] = "estado";
inline constexpr char HEALTH_GREEN[] = "verde";
inline constexpr char HEALTH_MUTED[] = "apagado";
inline constexpr char HEALTH_RED[] = "rojo";

inline constexpr char PLAIN_BLOCK[] = "PlainBlock";
inline constexpr char THRESHOLD_BLOCK[] = "ThresholdBlock";
inline constexpr char BLOCK_TITLE[] = "BlockTitle";
inline constexpr char INFO_VALUE[] = "InfoValue";
inline constexpr char THRESHOLD_HIGH_VALUE[] = "ThresholdHighValue";
inline constexpr char THRESHOLD_LOW_VALUE[] = "ThresholdLowValue";

inline constexpr char PANEL_NOTICE[] = "PanelNotice";  // with HEALTH_PROPERTY for its colour

inline constexpr char SYNC_PROGRESS_LABEL[] = "SyncProgressLabel";
inline constexpr char SYNC_PROGRESS_BAR[] = "SyncProgressBar";

inline constexpr char METRIC_PANEL[] = "MetricPanel";
inline constexpr char METRIC_STRIP_TEMPERATURE[] = "MetricStripTemperature";
inline constexpr char METRIC_STRIP_HUMIDITY[] = "MetricStripHumidity";
inline constexpr char METRIC_TITLE[] = "MetricTitle";
inline constexpr char METRIC_VALUE[] = "MetricValue";
inline constexpr char METRIC_CAPTION[] = "MetricCaption";

inline constexpr char PRIMARY_BUTTON[] = "PrimaryButton";
inline constexpr char SECONDARY_BUTTON[] = "SecondaryButton";
inline constexpr char MORE_MENU[] = "MoreMenu";
inline constexpr char CHART_RANGE_BUTTON[] = "ChartRangeButton";
inline constexpr char CHART_DIALOG[] = "ChartDialog";

inline constexpr char DIAGNOSTICS_NOTEBOOK[] = "DiagnosticsNotebook";
// Goes on the QTabBar as a whole; the sheet reaches the single tabs through ::tab.
inline constexpr char DIAGNOSTICS_NOTEBOOK_TAB[] = "DiagnosticsNotebookTab";
inline constexpr char DIAGNOSTICS_PAGE[] = "DiagnosticsPage";
inline constexpr char DIAGNOSTICS_TREEVIEW[] = "DiagnosticsTreeview";
// Goes on the QHeaderView; its cells are reached through ::section.
inline constexpr char DIAGNOSTICS_TREEVIEW_HEADING[] = "DiagnosticsTreeviewHeading";
inline constexpr char LOG_VIEW[] = "LogView";
inline constexpr char LOG_CONTEXT_MENU[] = "LogContextMenu";

// Dialogs of the device actions and the Telegram setup.
inline constexpr char ALARM_DIALOG[] = "AlarmDialog";
inline constexpr char MQTT_DIALOG[] = "MqttDialog";
inline constexpr char MQTT_RESULT[] = "MqttResult";
inline constexpr char CORREO_DIALOG[] = "CorreoDialog";
// Colours as MQTT_RESULT does, by the same property.
inline constexpr char CORREO_RESULT[] = "CorreoResult";
// The report and signing dialogs, their result coloured as MQTT_RESULT's.
inline constexpr char INFORME_DIALOG[] = "InformeDialog";
inline constexpr char INFORME_RESULT[] = "InformeResult";
// Property of MQTT_RESULT that picks its colour: "ok" or "error".
inline constexpr char RESULT_PROPERTY[] = "resultado";
inline constexpr char DIALOG_HEADING[] = "DialogHeading";
inline constexpr char DIALOG_SECTION[] = "DialogSection";
inline constexpr char DIALOG_HELP[] = "DialogHelp";
inline constexpr char DIALOG_FIELD_LABEL[] = "DialogFieldLabel";
inline constexpr char DIALOG_FIELD[] = "DialogField";
// Beside a field: why what it holds was refused.
inline constexpr char DIALOG_FIELD_ERROR[] = "DialogFieldError";
// A dialog's own command beside its fields ("Probar conexión", "Elegir…").
inline constexpr char DIALOG_BUTTON[] = "DialogButton";
inline constexpr char DIALOG_CANCEL_BUTTON[] = "DialogCancelButton";
inline constexpr char DIALOG_SAVE_BUTTON[] = "DialogSaveButton";
inline constexpr char TELEGRAM_WIZARD[] = "TelegramWizard";
inline constexpr char WIZARD_SUBHEADING[] = "WizardSubheading";
inline constexpr char WIZARD_CARD[] = "WizardCard";
inline constexpr char WIZARD_SCROLL[] = "WizardScroll";
inline constexpr char WIZARD_STEP[] = "WizardStep";
inline constexpr char WIZARD_LINK_BUTTON[] = "WizardLinkButton";
inline constexpr char WIZARD_FIELD[] = "WizardField";
// Separate from WIZARD_FIELD because its rule also sets the character that hides the typed text.
inline constexpr char WIZARD_TOKEN_FIELD[] = "WizardTokenField";
inline constexpr char WIZARD_NOTE[] = "WizardNote";
inline constexpr char WIZARD_STATUS[] = "WizardStatus";
inline constexpr char WIZARD_CANCEL_BUTTON[] = "WizardCancelButton";
inline constexpr char WIZARD_SAVE_BUTTON[] = "WizardSaveButton";
// Property of WIZARD_STATUS that picks its colour.
inline constexpr char STATUS_PROPERTY[] = "estado";
// These three values are paired with their colours in a loop at the end of the style sheet; a new
// value needs a pair there, or the label keeps its plain text colour.
inline constexpr char STATUS_RED[] = "rojo";
inline constexpr char STATUS_GREEN[] = "verde";
inline constexpr char STATUS_MUTED[] = "apagado";

}  // namespace tarnel::style_names
