#include "core/db/database_configuration.h"

namespace ls {

std::unique_ptr<Connection> openConnection(const std::string& path,
                                           const DatabaseConfiguration& configuration,
                                           OpenMode mode) {
  auto connection = std::make_unique<Connection>(path, mode);
  connection->setBusyTimeout(configuration.busyTimeout);
  // Also reads the file's header, so a file that is no database fails here, at opening.
  connection->execute(configuration.foreignKeysEnabled ? "PRAGMA foreign_keys = ON"
                                                       : "PRAGMA foreign_keys = OFF");
  connection->fetchAll("PRAGMA schema_version");
  if (configuration.prepareDatabase) configuration.prepareDatabase(*connection);
  return connection;
}

}  // namespace ls
