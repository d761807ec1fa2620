// Times the npm package iptv-playlist-parser on an M3U file, for comparison with
// catalog_cold m3u. Install it outside the repository:
//   mkdir /tmp/iptvcmp && cd /tmp/iptvcmp && npm install iptv-playlist-parser
//   NODE_PATH=/tmp/iptvcmp/node_modules node bench/catalog/iptv_parser_compare.js FILE
const fs = require('fs');
const parser = require('iptv-playlist-parser');

const text = fs.readFileSync(process.argv[2], 'utf8');
const cpu0 = process.cpuUsage();
const t0 = process.hrtime.bigint();
const result = parser.parse(text);
const ms = Number(process.hrtime.bigint() - t0) / 1e6;
const cpu = process.cpuUsage(cpu0);
console.log(JSON.stringify({ mode: 'iptv-playlist-parser', ms: +ms.toFixed(2),
  cpu_ms: +((cpu.user + cpu.system) / 1000).toFixed(2), records: result.items.length, bytes: text.length }));
