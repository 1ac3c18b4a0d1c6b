#pragma once
// The audit tables of the device database: the trail `auditoria` and the
// chain over the samples `cadena_bloques`. Both only grow; triggers refuse
// every change or deletion of an audit entry, whoever makes it.

#include <SQLiteCpp/Database.h>

namespace tarnel {

// Creates whatever is missing; inside the caller's transaction.
void crear_tablas_auditoria(SQLite::Database& bd);

}  // namespace tarnel
