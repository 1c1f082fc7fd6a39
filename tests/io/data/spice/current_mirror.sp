* NPN current mirror with a reference resistor
VCC vcc 0 5
RREF vcc ref 4.3k
Q1 ref ref 0 0 2N3904
Q2 out ref 0 0 2N3904
RLOAD vcc out 1k
D1 out clamp 1N4148
VCL clamp 0 3
.op
.end
