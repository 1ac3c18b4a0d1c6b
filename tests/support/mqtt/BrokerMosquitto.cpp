/*
 * Runs a real mosquitto process for one test and steers it with signals. The constructor picks a
 * port, turns the options into a config file and calls arrancar, which starts the process and
 * waits until the port takes a connection. Port, config and persistence folder stay the same for
 * the object's life, so parar followed by arrancar brings back the same broker with its saved
 * state. proceso_ is set from arrancar until parar; without it the signal methods do nothing.
 */
#include "support/mqtt/BrokerMosquitto.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <stdexcept>

#include "support/eventually.h"

namespace tarnel::test {

namespace {

// The zeroed address asks for port 0, so the kernel picks an unused port and getsockname reads it
// back. The socket is closed before the return so that mosquitto can bind the same number.
int puerto_libre() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in direccion{};
  direccion.sin_family = AF_INET;
  direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t largo = sizeof(direccion);
  if (::bind(s, reinterpret_cast<sockaddr*>(&direccion), sizeof(direccion)) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0) {
    ::close(s);
    throw std::runtime_error("no free port");
  }
  ::close(s);
  return ntohs(direccion.sin_port);
}

bool acepta(int puerto) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in direccion{};
  direccion.sin_family = AF_INET;
  direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  direccion.sin_port = htons(static_cast<std::uint16_t>(puerto));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&direccion), sizeof(direccion)) == 0;
  ::close(s);
  return ok;
}

}  // namespace

BrokerMosquitto::BrokerMosquitto(const std::filesystem::path& carpeta, OpcionesBroker opciones)
    : carpeta_(carpeta / "broker"), opciones_(std::move(opciones)), puerto_(puerto_libre()) {
  std::filesystem::create_directories(carpeta_);
  std::ofstream conf(carpeta_ / "mosquitto.conf");
  // As root mosquitto would drop to its own user, which cannot write here.
  if (::getuid() == 0) {
    conf << "user root\n";
  }
  conf << "persistence true\npersistence_location " << carpeta_.string() << "/\n"
       << "log_dest file " << (carpeta_ / "mosquitto.log").string() << "\n"
       << "per_listener_settings false\n"
       << "listener " << puerto_ << " 127.0.0.1\n";
  if (opciones_.tls) {
    certificado_.emplace(carpeta_, "broker");
    conf << "certfile " << certificado_->certificado().string() << "\nkeyfile " << certificado_->clave().string()
         << "\n";
  }
  if (opciones_.usuario) {
    const auto fichero = carpeta_ / "passwd";
    // mosquitto_passwd without -c updates a file that must already exist, so an empty one is made
    // first.
    std::ofstream(fichero).close();
    ChildProcess passwd("/usr/bin/mosquitto_passwd",
                        {"-b", fichero.string(), opciones_.usuario->first, opciones_.usuario->second}, {}, carpeta_);
    // A wait that ends without an exit code gives an empty optional, which also differs from 0, so
    // a hang throws just as a failed exit does.
    if (passwd.wait(std::chrono::seconds(20)) != 0) {
      throw std::runtime_error("mosquitto_passwd failed: " + passwd.stderr_text());
    }
    conf << "allow_anonymous false\npassword_file " << fichero.string() << "\n";
  } else {
    conf << "allow_anonymous true\n";
  }
  if (opciones_.max_packet_size) {
    conf << "max_packet_size " << *opciones_.max_packet_size << "\n";
  }
  if (opciones_.acl) {
    const auto fichero = carpeta_ / "acl";
    std::ofstream(fichero) << *opciones_.acl;
    conf << "acl_file " << fichero.string() << "\n";
  }
  if (opciones_.cola_sin_limite) {
    conf << "max_queued_messages 0\n";
  }
  // Closing writes out the buffered text, which must be on disk before arrancar starts the process
  // that reads it.
  conf.close();
  arrancar();
}

BrokerMosquitto::~BrokerMosquitto() { parar(); }

std::filesystem::path BrokerMosquitto::ca() const { return certificado_ ? certificado_->certificado() : ""; }

void BrokerMosquitto::arrancar() {
  // The counter gives each start its own folder (run0, run1, ...), so a restart leaves the earlier
  // run's folder alone.
  const auto salida = carpeta_ / ("run" + std::to_string(arranques_++));
  std::filesystem::create_directories(salida);
  proceso_ = std::make_unique<ChildProcess>("/usr/sbin/mosquitto",
                                            std::vector<std::string>{"-c", (carpeta_ / "mosquitto.conf").string()},
                                            std::map<std::string, std::optional<std::string>>{}, salida);
  if (!eventually([&] { return acepta(puerto_); }, std::chrono::seconds(20))) {
    throw std::runtime_error("mosquitto did not start: " + proceso_->stderr_text());
  }
}

void BrokerMosquitto::parar() {
  if (proceso_) {
    proceso_->send(SIGCONT);  // a frozen broker would not see the SIGTERM
    proceso_->send(SIGTERM);
    // Gives the broker up to 20 seconds to write the persistence that a later arrancar loads.
    proceso_->wait(std::chrono::seconds(20));
    proceso_.reset();
  }
}

void BrokerMosquitto::congelar() {
  if (proceso_) {
    proceso_->send(SIGSTOP);
  }
}

void BrokerMosquitto::descongelar() {
  if (proceso_) {
    proceso_->send(SIGCONT);
  }
}

}  // namespace tarnel::test
