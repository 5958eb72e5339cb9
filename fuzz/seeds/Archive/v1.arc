filedesc://seed.arc 0.0.0.0 20060301120000 text/plain 65
1 0 Seed
URL IP-address Archive-date Content-type Archive-length

http://a.example/ 192.0.2.1 20060301120000 text/html 123
HTTP/1.1 200 OK
Content-Type: text/html
P3P: CP="NOI DSP"

<html><head><link rel="P3Pv1" href="/p3p.xml"></head></html>
