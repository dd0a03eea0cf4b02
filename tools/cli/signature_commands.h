#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace ardvion::cli {

// `certificates`: the containers with a certificate and the crypto service's
// certificates, as the login dialog lists them, one per line:
// name <TAB> provider type <TAB> provider name <TAB> unique name.
int ListCertificates(const std::map<std::string, std::string>& options, std::ostream& out, std::ostream& err);

// `sign --container NAME [--password P] [--time Y-M-DTh:m:s] [--out FILE] FILE`:
// the detached signature (DER) of the file by the container's route.
int SignFile(const std::map<std::string, std::string>& options, const std::vector<std::string>& words,
             std::ostream& out, std::ostream& err);

}  // namespace ardvion::cli
