/*
 * Builds the formats the export sheets share. Each starts from the same centred base, because a
 * cell carries one format: the number pattern or the fill has to come together with the alignment.
 * The workbook must exist first and outlive the returned pointers, which nobody here frees.
 */
#include "reports/FormatosLibro.h"

#include <xlsxwriter.h>

namespace tarnel {

namespace {

constexpr lxw_color_t RELLENO_CORREGIDO = 0xFFF2CC;
constexpr lxw_color_t FUENTE_CORREGIDO = 0x9C5700;

lxw_format* formato_centrado(lxw_workbook* libro) {
  lxw_format* formato = workbook_add_format(libro);
  format_set_align(formato, LXW_ALIGN_CENTER);
  format_set_align(formato, LXW_ALIGN_VERTICAL_CENTER);
  return formato;
}

}  // namespace

FormatosLibro FormatosLibro::crear(lxw_workbook* libro) {
  FormatosLibro out;
  out.centrado = formato_centrado(libro);
  out.numero = formato_centrado(libro);
  format_set_num_format(out.numero, "0.00");
  out.fecha_hora = formato_centrado(libro);
  format_set_num_format(out.fecha_hora, "dd/mm/yyyy hh:mm:ss");
  out.corregido = formato_centrado(libro);
  format_set_pattern(out.corregido, LXW_PATTERN_SOLID);
  format_set_bg_color(out.corregido, RELLENO_CORREGIDO);
  format_set_bold(out.corregido);
  format_set_font_color(out.corregido, FUENTE_CORREGIDO);
  return out;
}

}  // namespace tarnel
