#!/usr/bin/python3
"""A real SMTP server on 127.0.0.1 for one test, on aiosmtpd.

Every message accepted is parsed by Python's own e-mail package and written
as {n}.json in the folder (envelope, headers, decoded subject and body, the
attachments' bytes in base64), so that a test reads back what a mail reader
would see. The port it listens on goes to the file "puerto".

  servidor_smtp.py --carpeta DIR [--puerto N] [--seguridad starttls|tls|ninguna]
                   [--certificado CRT --clave KEY] [--usuario U --contrasena P]
                   [--rechaza DIRECCION]... [--aplaza DIRECCION]... [--mudo]
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import signal
import ssl

from aiosmtpd.smtp import SMTP, AuthResult


def escribir_atomico(ruta, texto):
    temporal = ruta + ".tmp"
    with open(temporal, "w", encoding="utf-8") as f:
        f.write(texto)
    os.replace(temporal, ruta)


class Manejador:
    def __init__(self, carpeta, rechaza, aplaza):
        self.carpeta = carpeta
        self.rechaza = set(rechaza)
        self.aplaza = set(aplaza)
        # A restarted server goes on numbering after what it accepted before.
        self.cuenta = len([f for f in os.listdir(carpeta) if f.endswith(".json")])

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.rechaza:
            return "550 5.1.1 Buzon desconocido"
        if address in self.aplaza:
            return "451 4.3.0 Vuelva a intentarlo"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        crudo = envelope.original_content or envelope.content
        mensaje = email.message_from_bytes(crudo, policy=email.policy.default)
        cuerpo = mensaje.get_body(preferencelist=("plain",))
        adjuntos = []
        for parte in mensaje.iter_attachments():
            adjuntos.append({
                "nombre": parte.get_filename(),
                "tipo": parte.get_content_type(),
                "codificacion": parte.get("Content-Transfer-Encoding", ""),
                "datos": base64.b64encode(parte.get_payload(decode=True)).decode("ascii"),
            })
        self.cuenta += 1
        registro = {
            "de": envelope.mail_from,
            "para": envelope.rcpt_tos,
            "tls": session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None,
            "autenticado": bool(session.authenticated),
            "cabeceras": {k: str(v) for k, v in mensaje.items()},
            "asunto": str(mensaje["Subject"]),
            "tipo": mensaje.get_content_type(),
            "tipo_cuerpo": cuerpo.get_content_type() if cuerpo else "",
            "charset_cuerpo": cuerpo.get_content_charset() if cuerpo else "",
            "cuerpo": cuerpo.get_content() if cuerpo else "",
            "adjuntos": adjuntos,
            "crudo": crudo.decode("utf-8", "replace"),
        }
        escribir_atomico(os.path.join(self.carpeta, "%d.json" % self.cuenta),
                         json.dumps(registro, ensure_ascii=False))
        return "250 Aceptado"


def principal():
    p = argparse.ArgumentParser()
    p.add_argument("--carpeta", required=True)
    p.add_argument("--puerto", type=int, default=0)
    p.add_argument("--seguridad", default="starttls")
    p.add_argument("--certificado")
    p.add_argument("--clave")
    p.add_argument("--usuario")
    p.add_argument("--contrasena")
    p.add_argument("--rechaza", action="append", default=[])
    p.add_argument("--aplaza", action="append", default=[])
    p.add_argument("--mudo", action="store_true")
    a = p.parse_args()

    contexto = None
    if a.certificado:
        contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        contexto.load_cert_chain(a.certificado, a.clave)

    def autenticar(server, session, envelope, mechanism, auth_data):
        ok = (auth_data.login.decode() == a.usuario and auth_data.password.decode() == a.contrasena)
        return AuthResult(success=ok, handled=False)

    manejador = Manejador(a.carpeta, a.rechaza, a.aplaza)

    def fabrica():
        opciones = {"hostname": "tarnel-prueba", "auth_require_tls": a.seguridad != "ninguna"}
        if a.usuario:
            opciones["authenticator"] = autenticar
            opciones["auth_required"] = True
        if a.seguridad == "starttls" and contexto:
            opciones["tls_context"] = contexto
            opciones["require_starttls"] = True
        return SMTP(manejador, **opciones)

    async def mudo(reader, writer):
        # Accepts and never answers: the client's time-out must end it.
        await asyncio.sleep(3600)

    async def servir():
        bucle = asyncio.get_running_loop()
        fin = bucle.create_future()
        bucle.add_signal_handler(signal.SIGTERM, lambda: fin.done() or fin.set_result(None))
        if a.mudo:
            servidor = await asyncio.start_server(mudo, "127.0.0.1", a.puerto)
        else:
            servidor = await bucle.create_server(fabrica, "127.0.0.1", a.puerto,
                                                 ssl=contexto if a.seguridad == "tls" else None)
        puerto = servidor.sockets[0].getsockname()[1]
        escribir_atomico(os.path.join(a.carpeta, "puerto"), str(puerto))
        await fin
        servidor.close()

    asyncio.run(servir())


if __name__ == "__main__":
    principal()
