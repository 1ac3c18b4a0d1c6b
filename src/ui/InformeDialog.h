#pragma once
// "Más" > "Informe PDF…": the device, the period (last month, the default;
// this month; or two chosen days) and "Guardar", which asks where through the
// file dialog and writes the report on a worker thread of its own. The dialog
// then says "Informe guardado en {ruta}" and offers "Firmar informe…" on it;
// a period without samples or a failure is said there in red.

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "foundations/Mac.h"
#include "foundations/thread_names.h"
#include "informe/PeriodoInforme.h"

namespace tarnel {

class MapaStore;
class ServicioInformes;

struct InformeDialogOptions {
  // Where the file dialog starts.
  std::function<std::filesystem::path()> export_folder;
  // Asks where to save, starting at `propuesta`; nothing when cancelled.
  std::function<std::optional<std::filesystem::path>(QWidget& owner, const std::filesystem::path& propuesta)>
      choose_save;
  // Opens the signing dialog, over `owner`, on a written report.
  std::function<void(QWidget& owner, const std::filesystem::path&)> sign;
  // Unix seconds, for "this month" and "last month".
  std::function<std::int64_t()> now;
  LogFn log;
};

class InformeDialog : public QDialog {
  Q_OBJECT

 public:
  InformeDialog(QWidget& owner, MapaStore& store, const ServicioInformes& informes, InformeDialogOptions options,
                std::optional<Mac> selected);
  ~InformeDialog() override;
  InformeDialog(const InformeDialog&) = delete;
  InformeDialog& operator=(const InformeDialog&) = delete;

  // The period the fields name; nothing for chosen days the wrong way round.
  std::optional<PeriodoInforme> period() const;
  std::optional<Mac> device() const;
  // Asks where and starts writing; the result shows when it is done (working() false again).
  void save();
  bool working() const { return worker_.joinable() && !done_->load(); }
  // The report written last, if any.
  const std::optional<std::filesystem::path>& written() const { return written_; }

  QComboBox& devices() { return devices_; }
  QRadioButton& last_month() { return last_month_; }
  QRadioButton& this_month() { return this_month_; }
  QRadioButton& chosen() { return chosen_; }
  QDateEdit& from() { return from_; }
  QDateEdit& to() { return to_; }
  QLabel& result() { return result_; }
  QPushButton& save_button() { return save_button_; }
  QPushButton& sign_button() { return sign_button_; }
  QPushButton& close_button() { return close_button_; }
  bool result_is_error() const;

 private:
  void show_result(const QString& text, bool error);
  void finish_worker();
  void update_fields();

  MapaStore& store_;
  const ServicioInformes& informes_;
  InformeDialogOptions options_;
  QVBoxLayout layout_{this};
  QLabel heading_;
  QFormLayout form_;
  QComboBox devices_;
  QRadioButton last_month_;
  QRadioButton this_month_;
  QRadioButton chosen_;
  QHBoxLayout days_;
  QDateEdit from_;
  QLabel al_;
  QDateEdit to_;
  QLabel result_;
  QHBoxLayout buttons_;
  QPushButton sign_button_;
  QPushButton save_button_;
  QPushButton close_button_;
  std::optional<std::filesystem::path> written_;
  std::shared_ptr<std::atomic<bool>> done_ = std::make_shared<std::atomic<bool>>(true);
  std::thread worker_;
};

}  // namespace tarnel
