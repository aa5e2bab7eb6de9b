Pump rates of basin_pump.chn, m3/s.
WADRO_TS
schedule
ABSOLUTE
2004 7 15 13 30 0.0
2004 7 15 14 00 0.05
2004 7 15 16 00 0.05
2004 7 15 16 30 0.0
END_TS
