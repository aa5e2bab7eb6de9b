Pump rates of basin_pump.chn against the cell's water depth: m, m3/s.
WADRO_ES
sump
0.005 0.0
0.02 0.05
0.10 0.20
END_ES
