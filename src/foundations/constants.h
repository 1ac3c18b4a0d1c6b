#pragma once
// Named codes, sizes, limits and file names of the logger protocol.
// Command names are seen from the logger: ENVIAR = logger to application,
// RECIBIR = application to logger.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace tarnel {

// Command codes.
inline constexpr std::uint8_t CMD_ACK = 1;
// The codes the logger sends run from 112 to 116 and those it receives from 128 to 132, so the two
// ranges do not overlap.
inline constexpr std::uint8_t ENVIAR_CONFIG_VINCULAR = 112;
inline constexpr std::uint8_t ENVIAR_CONFIG = 113;
inline constexpr std::uint8_t ENVIAR_DATOS = 114;
inline constexpr std::uint8_t ENVIAR_DATOS_RAPIDO = 115;
inline constexpr std::uint8_t ENVIAR_FIN_DATOS_RAPIDO = 116;
inline constexpr std::uint8_t RECIBIR_CONFIG_ACTUALIZAR = 128;
inline constexpr std::uint8_t RECIBIR_TIMESTAMP = 129;
inline constexpr std::uint8_t RECIBIR_DAME_DATOS = 130;
inline constexpr std::uint8_t RECIBIR_BORRA_FLASH = 131;
inline constexpr std::uint8_t RECIBIR_DAME_DATOS_RAPIDO = 132;

// Receiver settings.
inline constexpr int BAUDIOS = 38400;
inline constexpr int BAUDIOS_RFSTAR = 115200;
inline constexpr std::string_view RECEPTOR_BTD = "btd";
inline constexpr std::string_view RECEPTOR_RFSTAR = "rfstar";
inline constexpr int MAX_PAYLOAD_RFSTAR = 248;

// First word of the configuration record.
inline constexpr std::int64_t MARCA_CONFIG_FEASYCOM = 45050;  // 0xAFFA
inline constexpr std::int64_t VERSION_PROTOCOLO_V2 = 2;

// Sizes in bytes.
inline constexpr int TAM_POSICION_DATOS_V2 = 4;
inline constexpr int TAM_CABECERA_PAQUETE_RAPIDO = 3;
inline constexpr int TAM_FIN_LOTE_RAPIDO = 12;
inline constexpr int TAM_DATO_TEMPERATURA = 2;
inline constexpr int TAM_DATO_TEMP_HUM = 4;
inline constexpr int TAM_TIMESTAMP_MEM = 4;
// 2 bytes of data plus 4 of timestamp make 6 bytes per block.
// posicion_flash_afectada_por_wrap_legacy compares its block size with this sum, so changing
// either part also changes which records it checks.
inline constexpr int TAM_BQ_MEM_TEMPERATURA = TAM_DATO_TEMPERATURA + TAM_TIMESTAMP_MEM;
// 4 + 4 = 8 bytes, which differs from the 6 above, so the block size alone tells the two layouts
// apart.
inline constexpr int TAM_BQ_MEM_TEMP_HUM = TAM_DATO_TEMP_HUM + TAM_TIMESTAMP_MEM;
inline constexpr int TAM_CONFIGURACION = 36;

// Battery scale.
inline constexpr std::int64_t BATERIA_LLENA = 210;
inline constexpr std::int64_t BATERIA_VACIA = 170;
// A percentage, not a raw reading: on a linear scale from 170 to 210 it would fall at raw 180.
inline constexpr int PORCENTAJE_BATERIA_BAJA = 25;

// Fast batch.
inline constexpr int PAQUETES_POR_LOTE_RAPIDO = 6;
// 255 is the largest count that one unsigned byte can hold.
inline constexpr int MAX_PAQUETES_POR_LOTE_RAPIDO = 255;

// Device types.
inline constexpr std::int64_t TIPO_DISPOSITIVO_TEMPERATURA = 1;
inline constexpr std::int64_t TIPO_DISPOSITIVO_TEMP_HUM = 2;

// Legacy flash wrap of earlier FeasyCom firmware.
inline constexpr std::int64_t FLASH_WRAP_LEGACY_CICLO_REGISTROS_T = 128;
// Offsets are record positions modulo the cycle above, so 0 and 42 stand for positions 0, 42, 128,
// 170, 256 and so on.
inline constexpr std::array<std::int64_t, 2> FLASH_WRAP_LEGACY_OFFSETS_CONFLICTIVOS_T = {0, 42};

// Raw sentinel values.
inline constexpr std::int64_t TEMPERATURA_RAW_FALLO_FEASYCOM = -1;
// All 16 bits set, so the field must be read as unsigned to match: from_signed turns the bytes FF
// FF into -1, not 65535.
inline constexpr std::int64_t HUMEDAD_SIN_DATO = 65535;
// Inclusive lower bound, 0x7FF0. Read as a temperature it would be 255.875 degrees, far above what
// a TMP117 measures, so the codes do not collide with real readings.
inline constexpr std::int64_t TEMPERATURA_ERROR_SENSOR_MIN = 32752;
inline constexpr std::int64_t TEMPERATURA_ERROR_SENSOR = 32767;
inline constexpr std::int64_t TEMPERATURA_ERROR_SENSOR_MAX = 32767;

// Diagnostic codes of the TMP117 sensor and their messages.
inline constexpr std::array<std::pair<std::int64_t, std::string_view>, 16> TEMPERATURA_ERRORES_SENSOR = {{
    {32752, "Fallo no clasificado durante la adquisición"},
    {32753, "No se pudo enviar el soft reset al TMP117"},
    {32754, "No se pudo leer el identificador del TMP117"},
    {32755, "El identificador leído no corresponde al TMP117"},
    {32756, "No se pudo leer la configuración del TMP117"},
    {32757, "No se pudo escribir la configuración del TMP117"},
    {32758, "La configuración del TMP117 no quedó verificada"},
    {32759, "No se pudo iniciar la conversión one-shot"},
    {32760, "No se pudo leer la configuración de la conversión one-shot"},
    {32761, "La conversión one-shot no quedó verificada"},
    {32762, "No se alcanzaron tres muestras; DRDY seguia inactivo tras esperar 50 ms"},
    {32763, "No se alcanzaron tres muestras; fallo I2C al consultar DRDY tras 50 ms"},
    {32764, "No se alcanzaron tres muestras; no se pudo leer la temperatura"},
    {32765, "No se pudieron reunir las tres muestras válidas mínimas"},
    {32766, "Código reservado para diagnóstico futuro"},
    {32767, "Error genérico de sensor generado por un firmware anterior"},
}};

// Message of a diagnostic code, or nothing for a code without an entry.
constexpr std::optional<std::string_view> mensaje_error_sensor(std::int64_t codigo) {
  // The codes in the table are distinct, so its order does not affect the result: 32755 is found
  // at the fourth entry, while 32768 runs through the table and gives nothing.
  for (const auto& [code, message] : TEMPERATURA_ERRORES_SENSOR) {
    if (code == codigo) {
      // The view refers to a string literal, so it stays valid for the whole run.
      return message;
    }
  }
  return std::nullopt;
}

// File names, in the data folder.
inline constexpr std::string_view FICHERO_BD = "tarnel.db";
inline constexpr std::string_view FICHERO_MAPA = "mapa_python.json";
inline constexpr std::string_view FICHERO_LOG = "tarnel.log";
inline constexpr std::string_view FICHERO_TOKEN_LOCAL = "tokenLocal.txt";
inline constexpr std::string_view FICHERO_TOKENS = "mapaTokens.txt";
inline constexpr std::string_view FICHERO_REGISTRADOS = "listaRegistrados_python.json";
// The JSON map is written under this prefix, a unique part and ".tmp", then renamed.
inline constexpr std::string_view PREFIJO_TEMPORAL_MAPA = "mapa_python_";

// Retry limits and time-outs.
inline constexpr int MAX_REINTENTOS_COMUNICACION = 3;
inline constexpr int MAX_REINTENTOS_SOLICITUD_DATOS = 1;
inline constexpr std::size_t PAGINAS_RECIENTES_COMPARAR = 4;
inline constexpr double TIMEOUT_RESPUESTA_NAME = 0.5;
inline constexpr double TIMEOUT_RESPUESTA_DATOS = 10.0;

}  // namespace tarnel
